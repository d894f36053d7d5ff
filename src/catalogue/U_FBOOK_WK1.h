#pragma once
// Sheets of barcode labels for book numbers, printed before the books are
// registered: each label holds the Code 39 barcode of a number and the
// organisation name. Numbers come from a start and a page count, a start and
// an end, or a typed list.
#include "catalogue/LabelWindow.h"

class QButtonGroup;
class QLineEdit;
class QStackedWidget;
class QTableWidget;
class NameColourBox;

class TFBOOK_WK1 : public LabelWindow {
    Q_OBJECT
public:
    enum Mode { Pages, Range, List };

    // The sheets: 3 x 10, 4 x 11 and 5 x 13 labels.
    static int labelsPerPage(int sheet);

    TFBOOK_WK1(TDM& dm, QWidget* parent = nullptr);
    ~TFBOOK_WK1() override;

    // Handlers.
    void FormShow() override;   // new work table, remembered inputs
    void Button1Click();      // 印刷実行
    void FormClose() override;  // writes the remembered inputs back
    void SpacingAreaDoubleClick();   // shows the vertical spacing

    // False, with a message, when the inputs ask for more than 100 pages.
    bool withinLimit() const;
    // Fills the work table from the inputs; false (rolled back) when it failed.
    bool fill();
    // The report of the chosen sheet over the work table.
    void buildReport(report::Report& r) override;

    QButtonGroup* sheet() const { return m_sheet; }
    QButtonGroup* mode() const { return m_mode; }
    QLineEdit* start() const { return m_start; }
    QLineEdit* pageCount() const { return m_pages; }
    QLineEdit* rangeStart() const { return m_rangeStart; }
    QLineEdit* rangeEnd() const { return m_rangeEnd; }
    QTableWidget* list() const { return m_list; }
    QLineEdit* spacing() const { return m_spacing; }
    QWidget* spacingArea() const { return m_spacingArea; }
    QButtonGroup* namePosition() const { return m_namePos; }
    NameColourBox* nameColours() const { return m_colours; }
    QLineEdit* fontSize() const { return m_fontSize; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildRange();
    QWidget* buildAdjustments();

    QString m_horizontal;     // kept as read, no field shows it
    QButtonGroup* m_sheet = nullptr;
    QButtonGroup* m_mode = nullptr;
    QStackedWidget* m_modeAreas = nullptr;
    QLineEdit* m_start = nullptr;
    QLineEdit* m_pages = nullptr;
    QLineEdit* m_rangeStart = nullptr;
    QLineEdit* m_rangeEnd = nullptr;
    QTableWidget* m_list = nullptr;
    QWidget* m_adjustArea = nullptr;
    QWidget* m_spacingArea = nullptr;
    QLineEdit* m_spacing = nullptr;
    QButtonGroup* m_namePos = nullptr;
    NameColourBox* m_colours = nullptr;
    QLineEdit* m_fontSize = nullptr;
};

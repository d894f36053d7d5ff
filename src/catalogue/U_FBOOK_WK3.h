#pragma once
// Spine labels: the call number of each marked book (Book.yobi5_ID = 1) in
// a frame of its colour code's colour, on a 6 x 10 or a 5 x 13 sheet. Books
// are marked by pages from a start number, by a number range or one scan at
// a time; the marks stay in the main database until the next clearing.
#include "catalogue/LabelWindow.h"

#include <QStringList>

class QButtonGroup;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTableWidget;

class TFBOOK_WK3 : public LabelWindow {
    Q_OBJECT
public:
    enum Mode { Pages, Range, OneByOne };
    enum Sheet { SixByTen, FiveByThirteen };

    // The three printed lines of a call number: before the first "-", between
    // the first and the second, the rest; at most 20 characters each.
    static QStringList spineLines(const QString& seikyu);

    TFBOOK_WK3(TDM& dm, QWidget* parent = nullptr);
    ~TFBOOK_WK3() override;

    // Handlers.
    void FormShow() override;
    void ModeClick(int mode);
    void MarkClick();            // Enter in the page count or the end number
    void ScanEnter();            // Enter in the scan field
    void Button1Click();         // 印刷実行
    void ClassClick();           // 大分類設定
    void FormClose() override;

    // Marks the books of the pages or range selection; the one-by-one selection keeps its marks.
    // False (said so, nothing marked) when the pages selection comes to no label.
    bool mark();
    // Book numbers of the marked books as listed.
    QList<qint64> listed() const;
    void buildReport(report::Report& r) override;

    QButtonGroup* mode() const { return m_mode; }
    QButtonGroup* sheet() const { return m_sheet; }
    QButtonGroup* printNumber() const { return m_printNumber; }
    QButtonGroup* printClass() const { return m_printClass; }
    QLineEdit* start() const { return m_start; }
    QLineEdit* pageCount() const { return m_pages; }
    QLineEdit* rangeStart() const { return m_rangeStart; }
    QLineEdit* rangeEnd() const { return m_rangeEnd; }
    QLineEdit* scan() const { return m_scan; }
    QWidget* classArea() const { return m_classArea; }
    QTableWidget* list() const { return m_list; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildSelection();
    QWidget* buildLeftPanel();
    void clearMarks();
    void showMarked();
    int labelsPerPage() const;

    QButtonGroup* m_mode = nullptr;
    QStackedWidget* m_modeAreas = nullptr;
    QLineEdit* m_start = nullptr;
    QLineEdit* m_pages = nullptr;
    QLineEdit* m_rangeStart = nullptr;
    QLineEdit* m_rangeEnd = nullptr;
    QLineEdit* m_scan = nullptr;
    QButtonGroup* m_sheet = nullptr;
    QButtonGroup* m_printNumber = nullptr;
    QButtonGroup* m_printClass = nullptr;
    QWidget* m_classArea = nullptr;
    QTableWidget* m_list = nullptr;
};

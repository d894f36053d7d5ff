#pragma once
// Barcode labels with the titles of registered books, on the 3 x 10 sheet:
// the organisation name, the series title and title, and the Code 39
// barcode of the book number.
#include "catalogue/LabelWindow.h"

class QButtonGroup;
class QLineEdit;
class NameColourBox;

class TFBOOK_WK2 : public LabelWindow {
    Q_OBJECT
public:
    TFBOOK_WK2(TDM& dm, QWidget* parent = nullptr);
    ~TFBOOK_WK2() override;

    // Handlers.
    void FormShow() override;
    void Button1Click();     // 実　　行
    void FormClose() override;

    // Fills the work table from the books of the range; throws Sql::Error.
    void fill();
    void buildReport(report::Report& r) override;

    QLineEdit* start() const { return m_start; }
    QLineEdit* end() const { return m_end; }
    QButtonGroup* namePosition() const { return m_namePos; }
    NameColourBox* nameColours() const { return m_colours; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* m_start = nullptr;
    QLineEdit* m_end = nullptr;
    QButtonGroup* m_namePos = nullptr;
    NameColourBox* m_colours = nullptr;
};

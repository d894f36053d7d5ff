#pragma once
// The book window's page "図書ラベル印刷": opens the barcode label, titled
// label and spine label windows, and points to the label sheets and the
// label-printing manual.
#include <QWidget>

class QPushButton;
class TDM;

class LabelPrintPage : public QWidget {
    Q_OBJECT
public:
    LabelPrintPage(TDM& dm, QWidget* parent = nullptr);

    // Handlers: each creates its window, shows it modally and releases it.
    void SerialClick();     // バーコード連番印刷
    void TitledClick();     // 書名付ﾊﾞｰｺｰﾄﾞ印刷
    void SpineClick();      // 背表紙ラベル印刷

signals:
    // The page of the maker's site to open: "LabelSheets" or "LabelPrinting".
    void manualRequested(const QString& key);

private:
    QPushButton* addButton(const QString& caption, const QString& note, void (LabelPrintPage::*handler)());

    TDM& m_dm;
};

/*
 * Declares a dialog that lays out borrower labels and cards from user numbers, either a from–to
 * range or numbers typed into a table. The build helpers create the child widgets and store them
 * in the pointer members, which stay null until then; the public accessors hand those widgets, and
 * the loaded logo path, to other code. The click handlers react to the paper, mode, logo and font
 * choices. prepare lays out the report for the chosen paper before any rows are added.
 */
#pragma once
// Borrower barcode labels and borrower cards (fronts and backs, on card
// sheets or one name-card-size card per page) for a range of user numbers
// or a typed list.
#include <QDialog>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QTableWidget;
class QTextEdit;
class QWidget;
class Regist;
class TDM;

namespace report { class Report; }

class TFName_wk3 : public QDialog {
    Q_OBJECT
public:
    // The six paper layouts: two label-sheet grids, card sheets printed front and back, and single
    // name cards printed front and back.
    enum Paper { Labels3x10, Labels4x11, CardSheet, CardSheetBack, NameCard, NameCardBack };

    explicit TFName_wk3(TDM& dm, QWidget* parent = nullptr);
    // The destructor is declared here and defined elsewhere because std::unique_ptr needs Regist
    // to be a complete type where it is destroyed, and this header only forward-declares it.
    ~TFName_wk3() override;

    QButtonGroup* paper() const { return m_paper; }
    QButtonGroup* mode() const { return m_mode; }            // 0 range, 1 typed list
    QLineEdit* fromBox() const { return m_from; }
    QLineEdit* toBox() const { return m_to; }
    QTableWidget* numberList() const { return m_list; }
    QLineEdit* topOffset() const { return m_top; }
    QLineEdit* leftOffset() const { return m_left; }
    QLineEdit* nameFontSize() const { return m_orgSize; }
    QCheckBox* noNumber() const { return m_noNumber; }
    QLineEdit* skipBox() const { return m_skip; }
    QLineEdit* titleBox() const { return m_title; }
    QButtonGroup* logoChoice() const { return m_logo; }      // 0 "入れる", 1 "入れない"
    QLabel* pictureBox() const { return m_picture; }
    // Returned by value, unlike the widget accessors: the path held after a logo was loaded, not a
    // widget.
    QString logoPath() const { return m_logoPath; }
    QTextEdit* backText() const { return m_back; }
    QLineEdit* backFontSize() const { return m_backSize; }
    QWidget* titlePanel() const { return m_titlePanel; }
    QWidget* backPanel() const { return m_backPanel; }
    QWidget* skipPanel() const { return m_skipPanel; }

    void PaperClick();
    void ModeClick();
    void LogoLoadClick();
    void FontChangeClick();
    void RunClick();
    // Lays out the report of the chosen paper, without its rows; false (after
    // the message) when the logo cannot be loaded.
    bool prepare(report::Report& r);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

private:
    QWidget* buildPaperBox();
    QWidget* buildRangeBox();
    QWidget* buildOptions();
    QWidget* buildTitlePanel();
    QWidget* buildBackPanel();
    void load();
    void showLogo();
    void fillNameLabel();
    QStringList typedNumbers() const;

    TDM& m_dm;
    // Owned by the dialog; it is the only member here that is not a child widget or a string.
    std::unique_ptr<Regist> m_regist;
    QButtonGroup* m_paper = nullptr;
    QButtonGroup* m_mode = nullptr;
    QWidget* m_rangePanel = nullptr;
    QLineEdit* m_from = nullptr;
    QLineEdit* m_to = nullptr;
    QTableWidget* m_list = nullptr;
    QLineEdit* m_top = nullptr;
    QLineEdit* m_left = nullptr;
    QLineEdit* m_orgSize = nullptr;
    QCheckBox* m_noNumber = nullptr;
    QWidget* m_skipPanel = nullptr;
    QLineEdit* m_skip = nullptr;
    QWidget* m_titlePanel = nullptr;
    QLineEdit* m_title = nullptr;
    QButtonGroup* m_logo = nullptr;
    QLabel* m_picture = nullptr;
    QString m_logoPath;
    QWidget* m_backPanel = nullptr;
    QTextEdit* m_back = nullptr;
    QLineEdit* m_backSize = nullptr;
};

#pragma once
// Data-path dialog: asks for the data folder when the main database cannot
// be opened (never for one another workstation holds). "閉じる" stores the
// folder; "キャンセル" ends the program, unless the stored folder turns out
// usable when the connection step tries it once more.
#include <QDialog>

class QLineEdit;
class TDM;

class TSetPathName : public QDialog {
    Q_OBJECT
public:
    explicit TSetPathName(TDM& dm, QWidget* parent = nullptr);

    void FormActivate();
    void CloseBtnClick();
    void CancelBtnClick();

    QLineEdit* pathEdit() const { return m_path; }

private:
    TDM& m_dm;
    QLineEdit* m_path;
};

#pragma once
// Data-path dialog: asks for the data folder when the main database cannot
// be opened. "閉じる" stores the folder, "キャンセル" ends the program at the
// next connection attempt.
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

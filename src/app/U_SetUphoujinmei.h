#pragma once
// Organisation-name dialog of the first start: it stays open until a name
// other than blanks is typed.
#include <QDialog>

class QLineEdit;
class QPushButton;
class TDM;

class TSetUphoujinmei : public QDialog {
    Q_OBJECT
public:
    explicit TSetUphoujinmei(TDM& dm, QWidget* parent = nullptr);

    QLineEdit* Edit1() const { return m_edit; }
    QPushButton* Button1() const { return m_ok; }

    void FormActivate();
    void Button1Click();
    void done(int result) override;
    // The title bar has no buttons and Escape does not leave without a name.
    void reject() override {}

protected:
    void showEvent(QShowEvent* event) override;

private:
    TDM& m_dm;
    QLineEdit* m_edit;
    QPushButton* m_ok;
};

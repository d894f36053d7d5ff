#pragma once
// "期日の範囲": asks for a range of dates and leaves them, as short-date
// texts, in the data module's RangeFromText and RangeToText whenever it
// closes, cancelled or not. Created once at program start; each showing
// starts from today.
#include <QDialog>

class QDateEdit;
class QPushButton;
class TDM;

class TSetRenge1 : public QDialog {
    Q_OBJECT
public:
    explicit TSetRenge1(TDM& dm, QWidget* parent = nullptr);
    ~TSetRenge1() override;

    // The instance created at program start, or nullptr when none is.
    static TSetRenge1* shared();
    static void setShared(TSetRenge1* window);

    // The short-date format the range texts are written in and read back with.
    static QString dateFormat();

    // Sets both dates to today (run by every showing).
    void FormShow();
    void done(int result) override;

    QDateEdit* DateEdit1() const { return m_from; }
    QDateEdit* DateEdit2() const { return m_to; }
    QPushButton* runButton() const { return m_run; }
    QPushButton* cancelButton() const { return m_cancel; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    TDM& m_dm;
    QDateEdit* m_from;
    QDateEdit* m_to;
    QPushButton* m_run;
    QPushButton* m_cancel;
};

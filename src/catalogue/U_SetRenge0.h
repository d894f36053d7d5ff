#pragma once
// The book-number range dialog: two number boxes whose texts, as typed, go
// to the data module's RangeFromText and RangeToText whenever the dialog
// closes. One instance lives for the whole run, so it keeps the numbers
// last entered.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class TDM;

class TSetRenge0 : public QDialog {
    Q_OBJECT
public:
    explicit TSetRenge0(TDM& dm, QWidget* parent = nullptr);
    ~TSetRenge0() override;

    // The instance made at start, or nullptr before it exists.
    static TSetRenge0* shared();
    static void setShared(TSetRenge0* window);

    void EditExit(QLineEdit* box);   // leaving a number box
    void RunClick();                 // 実　　行

    QLabel* prompt() const { return m_prompt; }
    QLineEdit* fromBox() const { return m_from; }
    QLineEdit* toBox() const { return m_to; }
    QPushButton* runButton() const { return m_run; }
    QPushButton* cancelButton() const { return m_cancel; }

protected:
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TDM& m_dm;
    QLabel* m_prompt = nullptr;
    QLineEdit* m_from = nullptr;
    QLineEdit* m_to = nullptr;
    QPushButton* m_run = nullptr;
    QPushButton* m_cancel = nullptr;
};

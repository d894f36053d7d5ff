#pragma once
// The overdue window: the open loans due by a chosen date of a user-number
// range, printed as class lists, reminder letters or a due-date list.
#include <QDialog>
#include <memory>

class QButtonGroup;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QTextEdit;
class QWidget;
class Regist;
class TDM;

namespace report {
class Report;
}

class TFmihen : public QDialog {
    Q_OBJECT
public:
    enum class Kind { ClassPaged, ClassContinuous, Letters, DueDate };

    explicit TFmihen(TDM& dm, QWidget* parent = nullptr);
    ~TFmihen() override;

    void FormShow();               // reads the remembered range
    void FormClose();              // writes the range back and saves the preamble
    void PrintClick(Kind kind);    // one of the four reports

    QDateEdit* dueDate() const { return m_date; }
    QLineEdit* fromEdit() const { return m_from; }
    QLineEdit* toEdit() const { return m_to; }
    QTextEdit* preamble() const { return m_preamble; }
    QButtonGroup* titles() const { return m_titles; }     // する (0) / しない (1)
    QWidget* titlesBox() const { return m_titlesBox; }
    QPushButton* button(Kind kind) const { return m_buttons[int(kind)]; }

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool printTitles() const;

    TDM& m_dm;
    std::unique_ptr<Regist> m_regist;
    bool m_shown = false;
    bool m_closed = false;
    QDateEdit* m_date;
    QLineEdit* m_from;
    QLineEdit* m_to;
    QTextEdit* m_preamble;
    QButtonGroup* m_titles;
    QWidget* m_titlesBox;
    QPushButton* m_buttons[4] = {};
};

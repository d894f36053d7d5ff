#pragma once
// The program's message box: icon, text, the buttons of the question and
// the raw details of an error behind a button. A long text scrolls inside
// the box, so that the box and its buttons always fit the screen.
#include "platform/Dialogs.h"

#include <QDialog>
#include <QList>
#include <QPair>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;

namespace Dialogs {

class MessageBox : public QDialog {
public:
    MessageBox(const Message& message, const QString& detail, QWidget* parent = nullptr);

    // The answer of the button clicked; closing the box answers as the
    // escape button of its kind would (OK, No or Cancel).
    Answer answer() const { return m_answer; }
    QString text() const;
    QPushButton* button(Answer answer) const;
    QScrollArea* textArea() const { return m_scroll; }

    // As large as the text asks, as far as the screen's room allows; the
    // text scrolls in the rest.
    QSize sizeHint() const override;

private:
    QPushButton* addButton(Answer answer, const QString& caption);
    QWidget* detailToggle(const QString& detail);

    Answer m_answer = Answer::Ok;
    QLabel* m_text = nullptr;
    QScrollArea* m_scroll = nullptr;
    QPlainTextEdit* m_detail = nullptr;
    QList<QPair<Answer, QPushButton*>> m_buttonList;
};

} // namespace Dialogs

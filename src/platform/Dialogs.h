#pragma once
// Message boxes, questions, file choosers and modal windows go through here,
// so that a test can read every message shown and answer every question.
#include <QString>
#include <QStringList>
#include <QColor>
#include <QFont>
#include <functional>
#include <memory>

class QDialog;
class QWidget;

namespace Dialogs {

enum class Icon { None, Information, Warning, Error, Question };
enum class Answer { Ok, Cancel, Yes, No };
enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, YesCancel };

struct Message {
    Icon icon;
    Buttons buttons;
    QString caption;
    QString text;
    bool defaultNo = false;   // Enter answers "いいえ(&N)": a question whose Yes cannot be undone
};

// What actually shows a box or a modal window. The default one uses Qt;
// tests install a scripted one.
class Host {
public:
    virtual ~Host() = default;
    virtual Answer message(const Message& m) = 0;
    virtual int exec(QDialog* dialog) = 0;
    virtual QString openFileName(const QString& title, const QString& dir, const QString& filter) = 0;
    virtual QString saveFileName(const QString& title, const QString& dir, const QString& filter) = 0;
    virtual QString folder(const QString& title, const QString& dir) = 0;
    virtual bool color(QColor& inOut) = 0;
    virtual bool font(QFont& inOut) = 0;
};

// Installs a host (tests); nullptr restores the real one.
void setHost(std::shared_ptr<Host> host);
Host& host();

QString captionFor(Icon icon);

// Nothing may hold the shared data file while the program waits for a
// person: before a box, question, chooser or modal window is shown, the
// watched connections (the data module's main connection) must have no
// statement running and no transaction open. A breach is told to the
// reporter with the box's text and what was open; without a reporter (the
// program) nothing changes for the user. The tests fail on it.
void watchConnection(const QString& connectionName);
void unwatchConnection(const QString& connectionName);
void setBreachReporter(std::function<void(const QString& report)> reporter);

// Held by a window that keeps a transaction open on purpose while it shows
// its messages (the transaction-test window): an open transaction is then
// no breach; a running statement still is.
class TransactionHeldOnPurpose {
public:
    TransactionHeldOnPurpose();
    ~TransactionHeldOnPurpose();
    Q_DISABLE_COPY(TransactionHeldOnPurpose)
};

// ShowMessage: a plain box with OK.
void showMessage(const QString& text);
// Boxes with their icon and the caption that belongs to it.
void information(const QString& text);
void warning(const QString& text);
void error(const QString& text);
// Yes/No question; true for Yes.
bool ask(const QString& text, Icon icon = Icon::Question);
Answer ask3(const QString& text, Icon icon = Icon::Question);
// Yes/No question whose default button is No; true for Yes.
bool askDefaultNo(const QString& text, Icon icon = Icon::Question);
// Question with "はい(&Y)" and "キャンセル"; true for Yes.
bool askYesCancel(const QString& text, Icon icon = Icon::Question);

// Shows a window modally; returns its result code.
int exec(QDialog* dialog);

QString openFileName(const QString& title, const QString& dir = {}, const QString& filter = {});
QString saveFileName(const QString& title, const QString& dir = {}, const QString& filter = {});
QString folder(const QString& title, const QString& dir = {});
bool chooseColor(QColor& inOut);
bool chooseFont(QFont& inOut);

} // namespace Dialogs

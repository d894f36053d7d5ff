/*
 * Routes every message box and modal chooser through one replaceable Host, by default QtHost,
 * which shows the Qt dialogs over the active window. Before each of these waits for a person,
 * checkNothingHeld looks at every watched connection and, where a reporter is set, reports one
 * that still has an open transaction or a running statement. The watched names, the reporter and
 * the count of TransactionHeldOnPurpose objects live in one shared Watch. Boxes shown through
 * show() first turn the raw text into its plain sentence and, for the box's lifetime, set the
 * detail the box carries.
 */
#include "platform/Dialogs.h"

#include "platform/Failure.h"
#include "platform/MessageBox.h"
#include "platform/ScopeGuard.h"
#include "platform/Sql.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QSqlDatabase>

namespace Dialogs {
namespace {

// Each chooser is parented to the active window. The out-parameters of color and font are written
// only when the user made a choice.
class QtHost final : public Host {
public:
    Answer message(const Message& m) override
    {
        // The detail read here is the one show() set just before calling the host.
        MessageBox box(m, Failure::shownDetail(), QApplication::activeWindow());
        box.exec();
        return box.answer();
    }
    int exec(QDialog* dialog) override { return dialog->exec(); }
    QString openFileName(const QString& title, const QString& dir, const QString& filter) override
    {
        return QFileDialog::getOpenFileName(QApplication::activeWindow(), title, dir, filter);
    }
    QString saveFileName(const QString& title, const QString& dir, const QString& filter) override
    {
        return QFileDialog::getSaveFileName(QApplication::activeWindow(), title, dir, filter);
    }
    QString folder(const QString& title, const QString& dir) override
    {
        return QFileDialog::getExistingDirectory(QApplication::activeWindow(), title, dir);
    }
    bool color(QColor& inOut) override
    {
        const QColor c = QColorDialog::getColor(inOut, QApplication::activeWindow());
        // An invalid colour is what the dialog returns when cancelled; inOut then keeps the
        // caller's colour.
        if (!c.isValid()) return false;
        inOut = c;
        return true;
    }
    bool font(QFont& inOut) override
    {
        bool ok = false;
        const QFont f = QFontDialog::getFont(&ok, inOut, QApplication::activeWindow());
        if (ok) inOut = f;
        return ok;
    }
};

// Shared by every wait in the program; created on first use inside watch().
struct Watch {
    QStringList connections;
    std::function<void(const QString&)> reporter;
    int transactionsOnPurpose = 0;
};

Watch& watch()
{
    static Watch w;
    return w;
}

// Called before every wait for a person; `what` names the box for the report.
void checkNothingHeld(const QString& what)
{
    Watch& w = watch();
    // With no reporter set, no connection is checked at all.
    if (!w.reporter) return;
    for (const QString& name : std::as_const(w.connections)) {
        // Names no longer registered are skipped; database(name, false) looks the connection up
        // without opening it.
        if (!QSqlDatabase::contains(name)) continue;
        const Sql::Held held = Sql::held(QSqlDatabase::database(name, false));
        // A transaction is ignored while any TransactionHeldOnPurpose object is alive, but running
        // statements are reported regardless. Each connection holding something gets its own
        // report.
        const bool transaction = held.transaction && w.transactionsOnPurpose == 0;
        if (!transaction && held.statements.isEmpty()) continue;
        QString report = QStringLiteral("shown while the main database is held: ") + what;
        if (transaction) report += QStringLiteral("\n  open transaction");
        for (const QString& sql : held.statements) report += QStringLiteral("\n  running statement: ") + sql;
        w.reporter(report);
    }
}

std::shared_ptr<Host>& current()
{
    // setHost(nullptr) brings this default back.
    static std::shared_ptr<Host> h = std::make_shared<QtHost>();
    return h;
}

Answer show(Icon icon, Buttons buttons, const QString& text, const QString& caption)
{
    // A raw error text reads as the Japanese sentence of its kind; the raw
    // text stays with the box as its details.
    const Failure::Plain plain = Failure::plain(text);
    // Saved so that a box shown while another box is up gets the outer detail back when it closes.
    const QString outer = Failure::shownDetail();   // a box shown while another is up
    Failure::setShownDetail(plain.detail);
    // The guard restores the outer detail on every exit, including when the host throws.
    const ScopeGuard restore([outer] { Failure::setShownDetail(outer); });
    // The check runs after the conversion, so the report names the text actually shown.
    checkNothingHeld(QStringLiteral("message \"%1\"").arg(plain.text));
    return host().message(Message{icon, buttons, caption, plain.text});
}

} // namespace

void setHost(std::shared_ptr<Host> h)
{
    current() = h ? std::move(h) : std::make_shared<QtHost>();
}

Host& host() { return *current(); }

void watchConnection(const QString& connectionName)
{
    // A name already watched is not added twice, so a single unwatchConnection call removes it.
    if (!watch().connections.contains(connectionName)) watch().connections << connectionName;
}
void unwatchConnection(const QString& connectionName) { watch().connections.removeAll(connectionName); }
void setBreachReporter(std::function<void(const QString&)> reporter) { watch().reporter = std::move(reporter); }

// Nested objects count up: with two alive the counter is 2, and transactions are reported again
// only after both are destroyed.
TransactionHeldOnPurpose::TransactionHeldOnPurpose() { ++watch().transactionsOnPurpose; }
TransactionHeldOnPurpose::~TransactionHeldOnPurpose() { --watch().transactionsOnPurpose; }

QString captionFor(Icon icon)
{
    switch (icon) {
    case Icon::Question: return QStringLiteral("確認");
    case Icon::Warning: return QStringLiteral("警告");
    case Icon::Error: return QStringLiteral("エラー");
    case Icon::Information: return QStringLiteral("情報");
    case Icon::None: break;
    }
    // Icon::None falls through to the application's display name.
    return QApplication::applicationDisplayName();
}

void showMessage(const QString& text) { show(Icon::None, Buttons::Ok, text, captionFor(Icon::None)); }
void information(const QString& text) { show(Icon::Information, Buttons::Ok, text, captionFor(Icon::Information)); }
void warning(const QString& text) { show(Icon::Warning, Buttons::Ok, text, captionFor(Icon::Warning)); }
void error(const QString& text) { show(Icon::Error, Buttons::Ok, text, captionFor(Icon::Error)); }

bool ask(const QString& text, Icon icon)
{
    return show(icon, Buttons::YesNo, text, captionFor(icon)) == Answer::Yes;
}

bool askDefaultNo(const QString& text, Icon icon)
{
    // askDefaultNo bypasses show(): its text reaches the box as given, and the shown detail is
    // left as it was.
    checkNothingHeld(QStringLiteral("question \"%1\"").arg(text));
    return host().message(Message{icon, Buttons::YesNo, captionFor(icon), text, true}) == Answer::Yes;
}

Answer ask3(const QString& text, Icon icon)
{
    return show(icon, Buttons::YesNoCancel, text, captionFor(icon));
}

bool askYesCancel(const QString& text, Icon icon)
{
    return show(icon, Buttons::YesCancel, text, captionFor(icon)) == Answer::Yes;
}

int exec(QDialog* dialog)
{
    // The report names both the window title and the dialog's class, since a title may be empty.
    checkNothingHeld(QStringLiteral("modal window \"%1\" (%2)")
                         .arg(dialog->windowTitle(), QString::fromLatin1(dialog->metaObject()->className())));
    return host().exec(dialog);
}

QString openFileName(const QString& title, const QString& dir, const QString& filter)
{
    checkNothingHeld(QStringLiteral("file chooser \"%1\"").arg(title));
    return host().openFileName(title, dir, filter);
}
QString saveFileName(const QString& title, const QString& dir, const QString& filter)
{
    checkNothingHeld(QStringLiteral("file chooser \"%1\"").arg(title));
    return host().saveFileName(title, dir, filter);
}
QString folder(const QString& title, const QString& dir)
{
    checkNothingHeld(QStringLiteral("folder chooser \"%1\"").arg(title));
    return host().folder(title, dir);
}
bool chooseColor(QColor& inOut)
{
    checkNothingHeld(QStringLiteral("colour chooser"));
    return host().color(inOut);
}
bool chooseFont(QFont& inOut)
{
    checkNothingHeld(QStringLiteral("font chooser"));
    return host().font(inOut);
}

} // namespace Dialogs

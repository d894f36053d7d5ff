// Program entry: the program folder, the data module, then the main window
// and the windows that live for the whole run, then the message loop.
#include "app/Installation.h"
#include "app/TWindows.h"
#include "app/U_Main.h"
#include "data/U_DM.h"
#include "platform/Dialogs.h"
#include "platform/GuardedApplication.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QIcon>
#include <cstdio>
#include <cstdlib>

namespace {

// With QUIRA_REPORT_FIRST_DIALOG set, the program writes the title of the
// first modal window it shows to stderr and ends there: the package check
// starts the installed program this way to see that it gets to its prompt.
class FirstDialogReport : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (event->type() == QEvent::Show && dialog && dialog->isWindow()) {
            if (!dialog->windowIcon().pixmap(32).isNull()) std::fprintf(stderr, "window icon: yes\n");
            std::fprintf(stderr, "first dialog: %s\n", dialog->windowTitle().toUtf8().constData());
            std::fflush(stderr);
            std::_Exit(0);
        }
        return false;
    }
};

} // namespace

int main(int argc, char* argv[])
{
    GuardedApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("学校図書館"));
    QApplication::setDesktopFileName(QStringLiteral("quira"));
    // Task bars and window lists show the installed icon, not a generic one.
    const QString icon = Installation::iconFile();
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("quira"), icon.isEmpty() ? QIcon() : QIcon(icon)));
    FirstDialogReport report;
    if (qEnvironmentVariableIsSet("QUIRA_REPORT_FIRST_DIALOG")) app.installEventFilter(&report);

    const QString workTemplate = Installation::workTemplate();
    if (!workTemplate.isEmpty()) {
        const QString failure = Installation::enterProgramFolder(Installation::userProgramFolder(), workTemplate);
        if (!failure.isEmpty()) {
            Dialogs::error(failure);
            return 1;
        }
    }
    TDM dm;
    TMain mainWindow(dm);
    TWindows windows(dm, mainWindow);
    mainWindow.show();
    if (dm.Terminated) return 0;
    return app.exec();
}

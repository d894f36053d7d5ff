// Program entry: the data module first, then the main window and the
// windows that live for the whole run, then the message loop.
#include "app/TWindows.h"
#include "app/U_Main.h"
#include "data/U_DM.h"
#include "platform/GuardedApplication.h"

int main(int argc, char* argv[])
{
    GuardedApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("学校図書館"));
    TDM dm;
    TMain mainWindow(dm);
    TWindows windows(dm, mainWindow);
    mainWindow.show();
    if (dm.Terminated) return 0;
    return app.exec();
}

#include "platform/Shell.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace Shell {
namespace {

Hook& hook()
{
    static Hook h;
    return h;
}

// xdg-open hands a file to the desktop's program for its type, and its exit
// code says whether there was one. On a plain X session it runs that program
// itself and returns only when the program is closed: a run still going after
// a few seconds has started the program, and is left to end on its own.
bool openWithDesktop(const QString& path)
{
    const QString file = QFileInfo(path).absoluteFilePath();
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (xdgOpen.isEmpty()) return QDesktopServices::openUrl(QUrl::fromLocalFile(file));
    auto* run = new QProcess;
    run->setProgram(xdgOpen);
    run->setArguments({file});
    run->setStandardOutputFile(QProcess::nullDevice());
    run->setStandardErrorFile(QProcess::nullDevice());
    run->start();
    if (!run->waitForStarted()) {
        delete run;
        return false;
    }
    constexpr int kStartingMs = 5000;
    if (!run->waitForFinished(kStartingMs)) {
        // Not deleted before it ends: that would end the program it runs.
        QObject::connect(run, &QProcess::finished, run, &QObject::deleteLater);
        return true;
    }
    const bool opened = run->exitStatus() == QProcess::NormalExit && run->exitCode() == 0;
    delete run;
    return opened;
}

bool perform(const Call& call)
{
    if (hook()) return hook()(call);
    switch (call.kind) {
    case Call::Kind::OpenUrl: return QDesktopServices::openUrl(QUrl(call.target));
    case Call::Kind::OpenFile: return openWithDesktop(call.target);
    case Call::Kind::StartProgram:
        return QProcess::startDetached(call.target, call.arguments, call.workingFolder);
    }
    return false;
}

} // namespace

bool openUrl(const QString& url) { return perform({Call::Kind::OpenUrl, url, {}, {}}); }
bool openFile(const QString& path) { return perform({Call::Kind::OpenFile, path, {}, {}}); }
bool startProgram(const QString& program, const QStringList& arguments, const QString& workingFolder)
{
    return perform({Call::Kind::StartProgram, program, arguments, workingFolder});
}

void setHook(Hook h) { hook() = std::move(h); }

} // namespace Shell

#include "platform/Shell.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace Shell {
namespace {

Hook& hook()
{
    static Hook h;
    return h;
}

bool perform(const Call& call)
{
    if (hook()) return hook()(call);
    switch (call.kind) {
    case Call::Kind::OpenUrl: return QDesktopServices::openUrl(QUrl(call.target));
    case Call::Kind::OpenFile:
        return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(call.target).absoluteFilePath()));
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

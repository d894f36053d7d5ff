#pragma once
// Opens web addresses and files in the desktop's default program and starts
// programs. Tests set a hook that records the calls instead, so no test
// opens a browser.
#include <QString>
#include <QStringList>
#include <functional>

namespace Shell {

struct Call {
    enum class Kind { OpenUrl, OpenFile, StartProgram };
    Kind kind;
    QString target;          // web address, file path or program
    QStringList arguments;   // program arguments
    QString workingFolder;   // program's working folder (may be empty)
};

// Web address ("https://...") in the default browser.
bool openUrl(const QString& url);
// A local file in the program the desktop associates with it.
bool openFile(const QString& path);
// Starts a program without waiting for it.
bool startProgram(const QString& program, const QStringList& arguments = {}, const QString& workingFolder = {});

// Replaces the desktop for every call while installed; the hook's result is the call's result.
using Hook = std::function<bool(const Call&)>;
void setHook(Hook hook);   // an empty hook restores the desktop

class ScopedHook {
public:
    explicit ScopedHook(Hook hook) { setHook(std::move(hook)); }
    ~ScopedHook() { setHook({}); }
    Q_DISABLE_COPY(ScopedHook)
};

} // namespace Shell

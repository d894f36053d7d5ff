#pragma once
// Runs part of a test in a forked child whose address space is held to a
// budget (RLIMIT_AS), so that a reader that runs away with memory, or
// crashes, fails its test instead of ending the test program. The child
// reports by its exit status only; what it checks it returns as a bool.
//
//   const ChildBudget::Outcome o = ChildBudget::run(256 << 20, [] { return parse(hostile).ok(); });
//   EXPECT_TRUE(o.ok()) << o.text();
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <new>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ChildBudget {

struct Outcome {
    int exitCode = -1;   // the child's exit code; -1 when it did not exit
    int signal = 0;      // the signal that ended it, 0 when none
    bool ok() const { return exitCode == 0; }
    QString text() const
    {
        if (signal) return QStringLiteral("child ended by signal %1").arg(signal);
        switch (exitCode) {
        case 0: return QStringLiteral("ok");
        case 1: return QStringLiteral("child's check failed");
        case 2: return QStringLiteral("child ran out of its memory budget");
        default: return QStringLiteral("child failed with exit code %1").arg(exitCode);
        }
    }
};

// The address space the process holds already (libraries, thread stacks).
inline qint64 currentAddressSpace()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    return statm.readAll().split(' ').value(0).toLongLong() * sysconf(_SC_PAGESIZE);
}

// Runs `work` in a child allowed `budget` bytes of address space beyond what
// the process holds now. Exit 0: work returned true; 1: false; 2: out of
// memory; 3: another exception.
inline Outcome run(qint64 budget, const std::function<bool()>& work)
{
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0) {
        const rlim_t limit = rlim_t(currentAddressSpace() + budget);
        const rlimit lim{limit, limit};
        setrlimit(RLIMIT_AS, &lim);
        int code = 3;
        try {
            code = work() ? 0 : 1;
        } catch (const std::bad_alloc&) {
            code = 2;
        } catch (...) {
            code = 3;
        }
        _exit(code);
    }
    Outcome out;
    if (pid < 0) return out;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return out;
    if (WIFEXITED(status)) out.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) out.signal = WTERMSIG(status);
    return out;
}

} // namespace ChildBudget

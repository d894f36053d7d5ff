#pragma once
// Runs a piece of work in a forked child whose address space is bounded, so
// that a reader running away with the memory, or ending the process, ends the
// child and fails the test instead of taking the test program down with it.
// The work runs in the child only: it returns "" when all went as expected,
// else what did not, and must not use the test framework's assertions.
#include <QtGlobal>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

struct BoundedRun {
    bool ended = false;      // the child ran the work to its end
    std::string verdict;     // what the work returned
    std::string how;         // how the child ended otherwise
    bool passed() const { return ended && verdict.empty(); }
    std::string why() const { return ended ? verdict : how; }
};

namespace memory_budget {

// The address space the process holds now, in bytes.
inline qint64 currentAddressSpace()
{
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    qint64 kb = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmSize:", 7) == 0) kb = std::atoll(line + 7);
    std::fclose(f);
    return kb * 1024;
}

inline void writeAll(int fd, const std::string& s)
{
    for (size_t done = 0; done < s.size();) {
        const ssize_t n = ::write(fd, s.data() + done, s.size() - done);
        if (n <= 0) return;
        done += size_t(n);
    }
}

} // namespace memory_budget

// budgetMb: address space the child may take beyond what it starts with
// (threads reserve their stacks and allocator arenas in it too); seconds:
// how long the work may run before the child is stopped.
inline BoundedRun runWithMemoryBudget(qint64 budgetMb, const std::function<std::string()>& work, unsigned seconds = 60)
{
    BoundedRun run;
    int fds[2];
    if (::pipe(fds) != 0) {
        run.how = "no pipe";
        return run;
    }
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        const rlim_t limit = rlim_t(memory_budget::currentAddressSpace() + budgetMb * 1024 * 1024);
        const rlimit bound{limit, limit};
        ::setrlimit(RLIMIT_AS, &bound);
        ::alarm(seconds);
        std::string verdict;
        try {
            verdict = work();
        } catch (const std::exception& e) {
            verdict = std::string("the work threw: ") + e.what();
        } catch (...) {
            verdict = "the work threw";
        }
        memory_budget::writeAll(fds[1], "E" + verdict);
        ::close(fds[1]);
        ::_exit(0);
    }
    ::close(fds[1]);
    if (child < 0) {
        ::close(fds[0]);
        run.how = "no child process";
        return run;
    }
    std::string got;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) got.append(buffer, size_t(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!got.empty() && got[0] == 'E' && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        run.ended = true;
        run.verdict = got.substr(1);
    } else if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        run.how = sig == SIGALRM ? "the work took more than " + std::to_string(seconds) + " s"
                                 : "the child ended by signal " + std::to_string(sig) + " (" + strsignal(sig) +
                                       ") within a budget of " + std::to_string(budgetMb) + " MB";
    } else {
        run.how = "the child ended with status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }
    return run;
}

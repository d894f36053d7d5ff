#pragma once
// While one lives, a look-up that waits on a slow service shows, after a
// second, a window whose button "中止" stops it. Inside a run that has a
// window of its own (a look-up over many rows) it adds none.
#include <QString>
#include <memory>

class RunProgress;
namespace Net {
class StopCheck;
}

class LookupStop {
public:
    explicit LookupStop(const QString& label);
    ~LookupStop();
    Q_DISABLE_COPY(LookupStop)

    // True once the user has pressed "中止", here or in the run around it.
    bool stopped() const;

private:
    std::unique_ptr<RunProgress> m_progress;
    std::unique_ptr<Net::StopCheck> m_stop;
};

#pragma once
// A window that changes its own state for a run (buttons off, a gauge, a
// silent flag, the hourglass) creates one of these at the start of the
// handler, so the state is put back on every path, an error included.
#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <utility>

class ScopeGuard {
public:
    explicit ScopeGuard(std::function<void()> restore) : m_restore(std::move(restore)) {}
    ~ScopeGuard()
    {
        if (!m_restore) return;
        try {
            m_restore();
        } catch (...) {
            // Putting a window back must never replace the error being unwound.
        }
    }
    // The state is left as it is now (the run finished as planned).
    void dismiss() { m_restore = nullptr; }
    Q_DISABLE_COPY(ScopeGuard)

private:
    std::function<void()> m_restore;
};

// The hourglass for the length of a scope.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    Q_DISABLE_COPY(WaitCursor)
};

// A control switched off for the length of a run and on again after it,
// whatever way the run ends:  const ScopeGuard on = disabledDuring(m_run);
// A null control is left alone.
[[nodiscard]] inline ScopeGuard disabledDuring(QWidget* control)
{
    if (control) control->setEnabled(false);
    return ScopeGuard([guarded = QPointer<QWidget>(control)] {
        if (guarded) guarded->setEnabled(true);
    });
}

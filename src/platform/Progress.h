#pragma once
// Progress of a long run over many rows: after a second a small window
// shows how far the run is, and the windows keep repainting meanwhile.
// Shorter runs show only the hourglass, which stays for the whole run.
// Cheap to call for every row.
#include <QElapsedTimer>
#include <QString>
#include <memory>

class QProgressDialog;

// The hourglass from now until the event loop runs again: the end of the
// handler, or a window or box it opens, puts the cursor back. A run button
// connects this before its own handler.
void waitUntilIdle();

class RunProgress {
public:
    // total 0: the count is unknown and the bar only moves.
    explicit RunProgress(const QString& label, qint64 total = 0, qint64 showAfterMs = 1000);
    ~RunProgress();
    Q_DISABLE_COPY(RunProgress)

    void setTotal(qint64 total) { m_total = total; }
    // One more row done.
    void step() { if ((++m_done & 1023) == 0) update(); }
    // Shows the window once the run is long enough and lets the windows
    // paint; cheap to call often.
    void update();
    // Whether the window has been shown (a run longer than the delay).
    bool shown() const { return m_dialog != nullptr; }

    // Gives the window a button that stops the run. While the window shows,
    // update() takes the user's input too; the window is modal, so no other
    // window receives any.
    void allowCancel(const QString& button) { m_cancelText = button; }
    // The user pressed the cancel button.
    bool cancelled() const;
    // One more row of a run whose rows each take long: the window follows every row.
    void stepEach()
    {
        ++m_done;
        update();
    }

private:
    QString m_label;
    QString m_cancelText;
    qint64 m_total = 0;
    qint64 m_done = 0;
    qint64 m_showAfterMs;
    QElapsedTimer m_clock;
    qint64 m_lastPaint = 0;
    std::unique_ptr<QProgressDialog> m_dialog;
    bool m_waitCursor = false;
};

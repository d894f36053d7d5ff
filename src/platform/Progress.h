#pragma once
// Progress of a long run over many rows: after a second a small window
// shows how far the run is, and the windows keep repainting meanwhile.
// Shorter runs show nothing. Cheap to call for every row.
#include <QElapsedTimer>
#include <QString>
#include <memory>

class QProgressDialog;

class RunProgress {
public:
    // total 0: the count is unknown and the bar only moves.
    explicit RunProgress(const QString& label, qint64 total = 0);
    ~RunProgress();
    RunProgress(const RunProgress&) = delete;
    RunProgress& operator=(const RunProgress&) = delete;

    void setTotal(qint64 total) { m_total = total; }
    // One more row done.
    void step() { if ((++m_done & 1023) == 0) update(); }

private:
    void update();

    QString m_label;
    qint64 m_total = 0;
    qint64 m_done = 0;
    QElapsedTimer m_clock;
    qint64 m_lastPaint = 0;
    std::unique_ptr<QProgressDialog> m_dialog;
};

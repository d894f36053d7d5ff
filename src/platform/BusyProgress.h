#pragma once
// A long statement on a large register (a ranking over ten years of loans)
// must not freeze the window: while it runs, SQLite calls back now and then;
// after a second a progress window appears and the program keeps painting.
// Input stays blocked until the statement is done.
//
//   BusyProgress busy(db, QStringLiteral("集計しています…"));
//   query.exec();
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QString>
#include <memory>

class QProgressDialog;
struct sqlite3;

class BusyProgress {
public:
    BusyProgress(const QSqlDatabase& db, const QString& label, qint64 showAfterMs = 1000);
    ~BusyProgress();
    BusyProgress(const BusyProgress&) = delete;
    BusyProgress& operator=(const BusyProgress&) = delete;

    // Whether the window has been shown (a run that took more than a second).
    bool shown() const { return m_dialog != nullptr; }

private:
    static int tick(void* self);
    void pump();

    sqlite3* m_handle = nullptr;
    QString m_label;
    qint64 m_showAfterMs;
    QElapsedTimer m_clock;
    qint64 m_lastPump = 0;
    std::unique_ptr<QProgressDialog> m_dialog;
};

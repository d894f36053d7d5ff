#pragma once
// A long statement on a large register (a ranking over ten years of loans)
// must not freeze the window: while it runs, SQLite calls back now and then;
// after a second a progress window appears and the program keeps painting.
// Input stays blocked until the statement is done.
//
//   BusyProgress busy(db, QStringLiteral("集計しています…"));
//   query.exec();
#include "platform/Progress.h"

#include <QSqlDatabase>
#include <QString>

struct sqlite3;

class BusyProgress {
public:
    BusyProgress(const QSqlDatabase& db, const QString& label, qint64 showAfterMs = 1000);
    ~BusyProgress();
    Q_DISABLE_COPY(BusyProgress)

    // Whether the window has been shown (a run that took more than a second).
    bool shown() const { return m_progress.shown(); }

private:
    static int tick(void* self);

    sqlite3* m_handle = nullptr;
    RunProgress m_progress;
};

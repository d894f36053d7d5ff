/*
 * Hooks a SQLite progress handler onto the connection for the lifetime of one object. Every
 * kOpsPerTick steps SQLite calls tick, which runs pump. Once showAfterMs has passed, pump opens an
 * application-modal busy dialog without a cancel button and lets the event loop paint at most once
 * per kPumpEveryMs. The destructor removes the handler, so the object must outlive the statement.
 */
#include "platform/BusyProgress.h"

#include <QApplication>
#include <QProgressDialog>
#include <QSqlDriver>
#include <sqlite3.h>

namespace {
constexpr qint64 kPumpEveryMs = 100;
constexpr int kOpsPerTick = 20000;   // virtual machine steps between callbacks

// Null when the driver's handle is not a "sqlite3*"; no handler is then installed and the object
// does nothing.
sqlite3* handleOf(const QSqlDatabase& db)
{
    const QVariant v = db.driver() ? db.driver()->handle() : QVariant();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0) return nullptr;
    return *static_cast<sqlite3* const*>(v.constData());
}
} // namespace

BusyProgress::BusyProgress(const QSqlDatabase& db, const QString& label, qint64 showAfterMs)
    : m_handle(handleOf(db)), m_label(label), m_showAfterMs(showAfterMs)
{
    m_clock.start();
    if (m_handle) sqlite3_progress_handler(m_handle, kOpsPerTick, &BusyProgress::tick, this);
}

BusyProgress::~BusyProgress()
{
    if (m_handle) sqlite3_progress_handler(m_handle, 0, nullptr, nullptr);
}

int BusyProgress::tick(void* self)
{
    static_cast<BusyProgress*>(self)->pump();
    return 0;   // never interrupts the statement
}

void BusyProgress::pump()
{
    const qint64 now = m_clock.elapsed();
    if (now < m_showAfterMs || (m_lastPump && now - m_lastPump < kPumpEveryMs)) return;
    m_lastPump = now;
    if (!m_dialog) {
        m_dialog = std::make_unique<QProgressDialog>(m_label, QString(), 0, 0, QApplication::activeWindow());
        m_dialog->setWindowModality(Qt::ApplicationModal);
        m_dialog->setMinimumDuration(0);
        m_dialog->show();
    }
    // Paint and timers only: the user's clicks wait for the statement.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

#include "platform/BusyProgress.h"

#include "platform/Sql.h"

#include <sqlite3.h>

namespace {
constexpr int kOpsPerTick = 20000;   // virtual machine steps between callbacks
} // namespace

BusyProgress::BusyProgress(const QSqlDatabase& db, const QString& label, qint64 showAfterMs)
    : m_handle(Sql::handle(db)), m_progress(label, 0, showAfterMs)
{
    if (m_handle) sqlite3_progress_handler(m_handle, kOpsPerTick, &BusyProgress::tick, this);
}

BusyProgress::~BusyProgress()
{
    if (m_handle) sqlite3_progress_handler(m_handle, 0, nullptr, nullptr);
}

int BusyProgress::tick(void* self)
{
    static_cast<BusyProgress*>(self)->m_progress.update();
    return 0;   // never interrupts the statement
}

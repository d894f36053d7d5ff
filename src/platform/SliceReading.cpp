#include "platform/SliceReading.h"

#include "platform/SqlStatement.h"

#include <mutex>

namespace {
int g_sliceRows = 0;
std::function<void()>& hook()
{
    static std::function<void()> h;
    return h;
}
} // namespace

SliceReading::SliceReading(QSqlDatabase db) : m_db(std::move(db)) {}

SliceReading::~SliceReading() = default;

qint64 SliceReading::version()
{
    if (!m_pragma) m_pragma = std::make_unique<Sql::Statement>(m_db, QStringLiteral("PRAGMA data_version"));
    qint64 v = 0;
    try {
        if (m_pragma->step()) v = m_pragma->int64(0);
    } catch (...) {
        m_pragma->reset();
        throw;
    }
    m_pragma->reset();
    return v;
}

void SliceReading::begin()
{
    m_version = version();
    m_changed = false;
}

bool SliceReading::check()
{
    if (!m_changed && version() != m_version) m_changed = true;
    return m_changed;
}

void SliceReading::setSliceRows(int rows) { g_sliceRows = qMax(0, rows); }

int SliceReading::sliceRows() { return g_sliceRows; }

void SliceReading::setBetweenSlices(std::function<void()> h) { hook() = std::move(h); }

void SliceReading::betweenSlices()
{
    // Readings alongside one another call it from their own threads.
    static std::mutex one;
    const std::lock_guard<std::mutex> lock(one);
    if (hook()) hook()();
}

/*
 * Runs one SQL statement prepared on the SQLite handle behind a QSqlDatabase, binding and reading
 * values the way the QtSql driver does. bind() sorts a QVariant by type onto the typed binders.
 * Text goes through bindText(), whose UTF-8 lives in m_text so that SQLite can keep it without a
 * copy. step() walks the rows of a query, run() executes a statement that returns no row, and
 * reset() clears both position and bindings.
 */
#include "platform/SqlStatement.h"

#include "platform/Sql.h"

#include <QDateTime>
#include <QStringEncoder>
#include <sqlite3.h>

namespace Sql {

QVariant columnValue(sqlite3_stmt* stmt, int column)
{
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        return qlonglong(sqlite3_column_int64(stmt, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(stmt, column);
    case SQLITE_NULL:
        // Null comes back as a null QVariant typed QString, not an invalid QVariant.
        return QVariant(QMetaType::fromType<QString>());
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, column)), sqlite3_column_bytes(stmt, column));
    default:
        // Read as UTF-16 by SQLite, as the driver reads it: text that is no
        // valid UTF-8 comes out the same.
        return QString(reinterpret_cast<const QChar*>(sqlite3_column_text16(stmt, column)),
                       sqlite3_column_bytes16(stmt, column) / qsizetype(sizeof(QChar)));
    }
}

Statement::Statement(const QSqlDatabase& db, const QString& sql) : m_db(handle(db))
{
    if (!m_db) throw Error(QStringLiteral("SQLite のデータベースではありません。"));
    const QByteArray text = sql.toUtf8();
    // SQL holding only blanks or comments prepares with SQLITE_OK and leaves m_stmt null.
    if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &m_stmt, nullptr) != SQLITE_OK)
        throw Error(QString::fromUtf8(sqlite3_errmsg(m_db)) + u'\n' + sql);
}

Statement::~Statement() { sqlite3_finalize(m_stmt); }

void Statement::bind(int index, const QVariant& v)
{
    // Callers count from 0 and SQLite from 1: index 0 binds ?1.
    const int i = index + 1;
    // Checked before the type, so a null QString binds NULL, not empty text.
    if (v.isNull()) {
        sqlite3_bind_null(m_stmt, i);
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::UChar:
        sqlite3_bind_int64(m_stmt, i, v.toLongLong());
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        sqlite3_bind_double(m_stmt, i, v.toDouble());
        return;
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, as b dies on return.
        sqlite3_bind_blob(m_stmt, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        return;
    }
    case QMetaType::QDateTime:
        bindText(index, v.toDateTime().toString(Qt::ISODateWithMs));
        return;
    case QMetaType::QTime:
        // Times are stored as text, e.g. 9:05:03.007 as "09:05:03.007".
        bindText(index, v.toTime().toString(QStringLiteral("hh:mm:ss.zzz")));
        return;
    default:
        bindText(index, v.toString());
        return;
    }
}

void Statement::bindNamedText(const QVariantMap& values)
{
    for (auto it = values.begin(); it != values.end(); ++it) {
        const int i = sqlite3_bind_parameter_index(m_stmt, it.key().toUtf8().constData());
        // The key must carry its prefix as written in the SQL, e.g. ":PM1"; index 0 means the
        // statement lacks that name.
        if (i == 0) continue;
        const QByteArray v = it.value().toString().toUtf8();
        sqlite3_bind_text(m_stmt, i, v.constData(), int(v.size()), SQLITE_TRANSIENT);
    }
}

void Statement::bindNamed(const QString& name, const QVariant& v)
{
    const int i = sqlite3_bind_parameter_index(m_stmt, name.toUtf8().constData());
    // SQLite's index is 1-based and bind() adds 1 back, so one is taken off here.
    if (i > 0) bind(i - 1, v);
}

bool Statement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // The message and code are read before reset(), which also clears the bound values before the
    // throw.
    const Error error(QString::fromUtf8(sqlite3_errmsg(m_db)), sqlite3_extended_errcode(m_db));
    reset();
    throw error;
}

bool Statement::run()
{
    // Read before stepping: a failed step may roll the transaction back and turn autocommit on
    // again.
    const bool inTransaction = !sqlite3_get_autocommit(m_db);
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_DONE || rc == SQLITE_ROW) {
        // Only reset, not cleared, so the bound values serve the next run.
        sqlite3_reset(m_stmt);
        return true;
    }
    const Error error(QString::fromUtf8(sqlite3_errmsg(m_db)), sqlite3_extended_errcode(m_db));
    sqlite3_reset(m_stmt);
    if (!error.isRowError()) throw error;
    // Autocommit back on after the error means SQLite ended the transaction, so this is not
    // treated as a refusal of the row alone.
    if (inTransaction && sqlite3_get_autocommit(m_db)) throw transactionEnded(error);
    return false;
}

void Statement::reset()
{
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

qint64 Statement::int64(int column) const { return sqlite3_column_int64(m_stmt, column); }

int Statement::columnCount() const { return sqlite3_column_count(m_stmt); }

void Statement::bindText(int index, QStringView text)
{
    // Text without surrogates goes in as UTF-8 held by the statement: SQLite
    // would otherwise copy the UTF-16 and convert it once more. Surrogates
    // are left to SQLite's own conversion, which pairs them its own way.
    bool surrogates = false;
    // A single surrogate anywhere sends the whole text down the UTF-16 path.
    for (QChar c : text) surrogates = surrogates || c.isSurrogate();
    if (surrogates) {
        sqlite3_bind_text16(m_stmt, index + 1, text.utf16(), int(text.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
        return;
    }
    // One buffer per parameter; SQLITE_STATIC needs it intact until that index is bound again.
    if (m_text.size() <= size_t(index)) m_text.resize(size_t(index) + 1);
    QByteArray& utf8 = m_text[size_t(index)];
    // A UTF-16 unit without surrogates takes at most 3 UTF-8 bytes: 4 kana need 12; the extra byte
    // keeps data() non-null for empty text.
    utf8.resize(text.size() * 3 + 1);
    QStringEncoder encoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    char* end = encoder.appendToBuffer(utf8.data(), text);
    // An empty text still binds text, not null: the pointer is never null.
    sqlite3_bind_text(m_stmt, index + 1, utf8.constData(), int(end - utf8.data()), SQLITE_STATIC);
}

void Statement::bindUtf8(int index, QByteArrayView utf8)
{
    // An empty text still binds text, not null: the pointer is never null.
    sqlite3_bind_text(m_stmt, index + 1, utf8.isEmpty() ? "" : utf8.data(), int(utf8.size()), SQLITE_STATIC);
}

void Statement::bindInt64(int index, qint64 value) { sqlite3_bind_int64(m_stmt, index + 1, value); }
void Statement::bindDouble(int index, double value) { sqlite3_bind_double(m_stmt, index + 1, value); }
void Statement::bindNull(int index) { sqlite3_bind_null(m_stmt, index + 1); }

} // namespace Sql

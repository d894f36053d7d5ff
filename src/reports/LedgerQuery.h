#pragma once
// The book query every ledger runs: its base statement, the range condition
// with its bound values, how it is run on the main database, and the period
// text of the ledgers' headers. No window: the statistics share it.
#include <QDate>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantMap>
#include <memory>

namespace report {
class RowSource;
}

namespace Ledger {

// Every ledger statement starts with this text.
QString baseSql();

enum class Range { BookNumbers, Period };

// A statement with its named values (bound, never spliced into the text).
struct Statement {
    QString sql;
    QVariantMap params;
};

// The value of a book-number or code text: its whole number, 0 when it is none.
qint64 wholeNumber(const QString& text, bool* ok = nullptr);

// The range condition and its values :PM1 and :PM2.
Statement rangeCondition(Range range, const QString& fromNumber, const QString& toNumber, const QDate& from,
                         const QDate& to);

// Runs the statement forward-only on the main database, adapted to the
// database kind when it holds DATE(. Throws Sql::Error.
QSqlQuery open(QSqlDatabase db, int dbKind, const Statement& statement);

// The statement's rows for a report, read a slice at a time as the report
// reaches them: its order (books ordered by nothing else come in book-number
// order) ends with the book number, so each slice resumes after the last
// book read. Throws Sql::Error.
std::shared_ptr<report::RowSource> rows(QSqlDatabase db, int dbKind, const Statement& statement);

// "期間 %s ～　%s " of two dates.
QString periodText(const QDate& from, const QDate& to);

} // namespace Ledger

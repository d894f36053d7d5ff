/*
 * Marks the books named in a stock-check database file and lists the numbers that have no book.
 * mark attaches the file read-only under the schema name quira_chk. markAttached then checks that
 * chkTBL is a stored table with a Book_ID column, sets tenkenF=1 on every named book with one
 * UPDATE, and walks chkTBL to find and count the numbers with no book. mark detaches the schema
 * whether markAttached returns or throws. unknownText turns the result into the text the result
 * window shows.
 */
#include "catalogue/StockCheckFile.h"

#include "data/StoredTable.h"
#include "platform/AttachedFile.h"
#include "platform/Sql.h"

#include <QSqlQuery>

namespace StockCheckFile {
namespace {

// The cause in words comes first, and the file's path follows on its own line.
Sql::Error notACheckFile(const QString& why, const QString& file)
{
    return Sql::Error(QStringLiteral("点検データのファイルではありません（%1）。\r\n").arg(why) + file);
}

// chkTBL must be an ordinary table whose every column is stored, and hold the numbers.
void checkTable(QSqlDatabase db, const QString& file)
{
    // A non-empty text from StoredTable::flaw is the reason the table is refused, and it becomes
    // part of the message.
    const QString flaw = StoredTable::flaw(db, QStringLiteral("quira_chk"), QStringLiteral("chkTBL"));
    if (!flaw.isEmpty()) throw notACheckFile(flaw, file);
    const bool hasNumber =
        Sql::scalar(db, QStringLiteral("SELECT EXISTS (SELECT 1 FROM pragma_table_info('chkTBL', 'quira_chk') "
                                       "WHERE name = 'Book_ID' COLLATE NOCASE)"))
            .toInt() != 0;
    if (!hasNumber) throw notACheckFile(QStringLiteral("chkTBL に列 Book_ID がありません"), file);
}

Result markAttached(QSqlDatabase db, const QString& file, const Progress& progress)
{
    checkTable(db, file);
    Result r;
    // Every row is counted, so a book scanned twice adds two.
    r.read = Sql::scalar(db, QStringLiteral("SELECT Count(*) FROM quira_chk.chkTBL")).toLongLong();
    Sql::Transaction tx(db);
    Sql::exec(db, QStringLiteral("UPDATE main.book SET tenkenF=1 WHERE book_ID IN (SELECT book_ID FROM quira_chk.chkTBL)"));
    tx.commit();
    // This counts all books with tenkenF=1, including marks left from earlier readings that were
    // not reset.
    r.marked = Sql::scalar(db, QStringLiteral("SELECT Count(*) FROM Book WHERE tenkenF=1")).toLongLong();
    // The first call sets the bar's range before any row is walked.
    if (progress) progress(0, r.read);
    // A number is a few digits; a longer text in the file is shown cut.
    QSqlQuery walk = Sql::exec(db, QStringLiteral("SELECT EXISTS (SELECT 1 FROM main.book AS b WHERE b.book_ID = c.book_ID), "
                                                  "substr(CAST(c.book_ID AS TEXT), 1, 64) FROM quira_chk.chkTBL AS c"));
    qint64 done = 0;
    while (walk.next()) {
        // The report comes before the increment, so a file of 450 rows gives calls with 0, 200 and
        // 400, and then 450 from the final call.
        if (progress && done % kProgressStep == 0) progress(done, r.read);
        ++done;
        // Column 0 is 1 when a book with that number exists.
        if (walk.value(0).toInt() != 0) continue;
        ++r.unknownCount;
        // Past kMaxListed a number is only counted.
        if (r.unknown.size() < kMaxListed) r.unknown << walk.value(1).toString();
    }
    // The statement over quira_chk is ended here, before mark detaches the schema.
    walk.finish();
    if (progress) progress(done, r.read);
    return r;
}

} // namespace

Result mark(QSqlDatabase db, const QString& file, const Progress& progress)
{
    // Read-only: marking the books then takes no write lock on the file,
    // which the stock-check tool may still be writing.
    AttachedFile::attachReadOnly(db, file, QStringLiteral("quira_chk"));
    // On an Sql::Error the schema is detached before the error is rethrown, so a later reading can
    // attach quira_chk again.
    Result r;
    try {
        r = markAttached(db, file, progress);
    } catch (const Sql::Error&) {
        Sql::exec(db, QStringLiteral("DETACH DATABASE quira_chk"));
        throw;
    }
    Sql::exec(db, QStringLiteral("DETACH DATABASE quira_chk"));
    return r;
}

// Each line ends in CRLF; with 1500 unknown numbers and 1000 listed, the last line carries 500 and
// 1500.
QString unknownText(const Result& result)
{
    QString text;
    for (const QString& number : result.unknown) text += number + QStringLiteral("\r\n");
    if (result.unknownCount > result.unknown.size())
        text += QStringLiteral("……ほか %1 件（全部で %2 件）\r\n")
                    .arg(result.unknownCount - result.unknown.size())
                    .arg(result.unknownCount);
    return text;
}

} // namespace StockCheckFile

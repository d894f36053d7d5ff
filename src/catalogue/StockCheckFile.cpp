#include "catalogue/StockCheckFile.h"

#include "platform/Sql.h"

#include <QSqlQuery>

namespace StockCheckFile {
namespace {

Sql::Error notACheckFile(const QString& why, const QString& file)
{
    return Sql::Error(QStringLiteral("点検データのファイルではありません（%1）。\r\n").arg(why) + file);
}

// chkTBL must be an ordinary table whose every column is stored: a view, a
// virtual table or a generated column would run the file's own expressions
// for each row read, without bound.
void checkTable(QSqlDatabase db, const QString& file)
{
    QSqlQuery table = Sql::exec(db, QStringLiteral("SELECT type, sql FROM quira_chk.sqlite_master "
                                                   "WHERE name = 'chkTBL' COLLATE NOCASE AND type IN ('table', 'view')"));
    if (!table.next()) throw notACheckFile(QStringLiteral("点検データの表 chkTBL がありません"), file);
    if (table.value(0).toString() != u"table" ||
        table.value(1).toString().simplified().startsWith(QStringLiteral("CREATE VIRTUAL"), Qt::CaseInsensitive))
        throw notACheckFile(QStringLiteral("chkTBL が通常の表ではありません"), file);
    table.finish();
    QSqlQuery columns = Sql::exec(db, QStringLiteral("SELECT name, hidden FROM pragma_table_xinfo('chkTBL', 'quira_chk')"));
    bool hasNumber = false;
    while (columns.next()) {
        if (columns.value(1).toInt() != 0)
            throw notACheckFile(QStringLiteral("chkTBL の列 %1 は計算で作られる列です").arg(columns.value(0).toString()), file);
        hasNumber = hasNumber || columns.value(0).toString().compare(QStringLiteral("Book_ID"), Qt::CaseInsensitive) == 0;
    }
    if (!hasNumber) throw notACheckFile(QStringLiteral("chkTBL に列 Book_ID がありません"), file);
}

Result markAttached(QSqlDatabase db, const QString& file, const Progress& progress)
{
    checkTable(db, file);
    Result r;
    r.read = Sql::scalar(db, QStringLiteral("SELECT Count(*) FROM quira_chk.chkTBL")).toLongLong();
    Sql::Transaction tx(db);
    Sql::exec(db, QStringLiteral("UPDATE main.book SET tenkenF=1 WHERE book_ID IN (SELECT book_ID FROM quira_chk.chkTBL)"));
    tx.commit();
    r.marked = Sql::scalar(db, QStringLiteral("SELECT Count(*) FROM Book WHERE tenkenF=1")).toLongLong();
    if (progress) progress(0, r.read);
    // A number is a few digits; a longer text in the file is shown cut.
    QSqlQuery walk = Sql::exec(db, QStringLiteral("SELECT EXISTS (SELECT 1 FROM main.book AS b WHERE b.book_ID = c.book_ID), "
                                                  "substr(CAST(c.book_ID AS TEXT), 1, 64) FROM quira_chk.chkTBL AS c"));
    qint64 done = 0;
    while (walk.next()) {
        if (progress && done % kProgressStep == 0) progress(done, r.read);
        ++done;
        if (walk.value(0).toInt() != 0) continue;
        ++r.unknownCount;
        if (r.unknown.size() < kMaxListed) r.unknown << walk.value(1).toString();
    }
    walk.finish();
    if (progress) progress(done, r.read);
    return r;
}

} // namespace

Result mark(QSqlDatabase db, const QString& file, const Progress& progress)
{
    Sql::exec(db, QStringLiteral("ATTACH DATABASE ? AS quira_chk"), {file});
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

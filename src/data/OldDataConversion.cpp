/*
 * Copies the tables of the previous revision into the main database. importTables opens the old
 * reader on a folder and walks its .dat files in name order. It matches each file to a main table
 * by a case-insensitive name lookup and hands the pair to importTable, which empties that table
 * and inserts every old row field by field, checking each value against the column's declared type
 * and width. All tables share one transaction, committed only after the last file; on any throw
 * the reader is closed and the transaction stays uncommitted.
 */
#include "data/OldDataConversion.h"

#include "data/MySQLite.h"
#include "data/OldDataReader.h"
#include "platform/ColumnCheck.h"
#include "platform/Files.h"
#include "platform/Sql.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVector>

// ---- the reader this program has ------------------------------------------

QString UnreadableOldDatabase::message()
{
    // Both sentences form one string; the CR LF between them puts the second sentence on its own
    // line.
    return QStringLiteral("改訂6版のデータ（DBISAM形式のテーブルファイル）を読み込む機能がこのシステムにはありませんので、"
                          "データ変換は出来ません。\r\n改訂7版のデータは何も変更されていません。");
}

// Every operation that would touch the files throws the same message, so a conversion stops before
// anything is read; close does nothing, which lets the error path of importTables call it.
void UnreadableOldDatabase::open(const QString&) { throw Sql::Error(message()); }
void UnreadableOldDatabase::upgradeTable(const QString&) { throw Sql::Error(message()); }
std::unique_ptr<OldTable> UnreadableOldDatabase::openTable(const QString&) { throw Sql::Error(message()); }

// ---- the conversion ------------------------------------------------------

namespace OldDataConversion {
namespace {

struct Column {
    QString name;
    QString type;
    int length = 0;   // characters a VARChar(n) column holds; 0 = no limit
};

// The main table whose name the old file carries, as the database spells it;
// empty when there is none.
QString mainTableFor(QSqlDatabase db, const QString& name)
{
    // COLLATE NOCASE lets a file named KASHIBO.dat find the table kashibo; the stored spelling is
    // returned so later statements use it.
    return Sql::scalar(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name=? COLLATE NOCASE"),
                       {name})
        .toString();
}

QVector<Column> columnsOf(QSqlDatabase db, const QString& table)
{
    QVector<Column> cols;
    // ORDER BY cid keeps declaration order, which is the order old fields are matched to by
    // position.
    QSqlQuery q = Sql::exec(db, QStringLiteral("SELECT name, type FROM pragma_table_info(?) ORDER BY cid"), {table});
    while (q.next()) {
        const QString type = q.value(1).toString();
        cols.push_back(Column{q.value(0).toString(), type, ColumnCheck::widthOf(type)});
    }
    return cols;
}

// Names only the columns first to first+count-1, so the table's other columns take their defaults;
// e.g. kashibo with 3 old fields and first 1 names columns 1, 2 and 3.
QString insertText(const QString& table, const QVector<Column>& cols, int first, int count)
{
    QStringList names, marks;
    for (int i = first; i < first + count; ++i) {
        names << Sql::quoteIdentifier(cols[i].name);
        marks << QStringLiteral("?");
    }
    return QStringLiteral("INSERT INTO ") + Sql::quoteIdentifier(table) + QStringLiteral(" (") + names.join(u',') +
           QStringLiteral(") VALUES (") + marks.join(u',') + u')';
}

// A conversion error or a text longer than the width becomes an Sql::Error naming table and row;
// e.g. width 10 rejects an 11-character text, width 0 never checks length.
QVariant valueOf(const QString& text, const Column& col, const QString& table, int row)
{
    QVariant value;
    QString error = MySQLite::valueFromText(text, col.type, col.name, value);
    if (error.isEmpty() && col.length > 0 && text.size() > col.length)
        error = QStringLiteral("'%1' は %2 の%3文字を超えています。").arg(text, col.name).arg(col.length);
    if (!error.isEmpty())
        throw Sql::Error(QStringLiteral("テーブル %1 の %2 行目: ").arg(table).arg(row) + error);
    return value;
}

void importTable(QSqlDatabase db, OldDatabase& old, const QString& name, const QString& table, const Progress& progress)
{
    // The lending register numbers its loans itself in its first column.
    const int offset = table.compare(QStringLiteral("kashibo"), Qt::CaseInsensitive) == 0 ? 1 : 0;
    const QVector<Column> cols = columnsOf(db, table);
    // The DELETE runs inside the caller's transaction, so it is undone together with the inserts
    // if a later row fails.
    Sql::exec(db, QStringLiteral("DELETE FROM ") + Sql::quoteIdentifier(table));
    std::unique_ptr<OldTable> rows = old.openTable(name);
    if (progress.startTable) progress.startTable(rows->recordCount() - 1);
    QSqlQuery insert(db);
    int prepared = -1;   // field count the statement was prepared for
    int row = 0;
    while (rows->next()) {
        ++row;
        if (progress.step) progress.step();
        const int count = rows->fieldCount();
        // Fields are placed by position after the offset, so more fields than the remaining
        // columns cannot be placed and stop the whole conversion.
        if (count + offset > cols.size())
            throw Sql::Error(QStringLiteral("改訂6版のテーブル %1 は列が %2 あり、改訂7版のテーブル %3 の列より多いので変換できません。")
                                 .arg(name)
                                 .arg(count)
                                 .arg(table));
        // Rows may differ in field count; the statement is prepared again only when the count
        // changes, so a table of uniform rows prepares once.
        if (count != prepared) {
            const QString sql = insertText(table, cols, offset, count);
            if (!insert.prepare(sql)) throw Sql::Error(insert.lastError().text() + u'\n' + sql);
            prepared = count;
        }
        // Placeholders follow the same offset order as insertText's column names; the row number
        // in messages counts from 1.
        for (int i = 0; i < count; ++i) insert.bindValue(i, valueOf(rows->fieldText(i), cols[i + offset], name, row));
        if (!insert.exec())
            throw Sql::Error(QStringLiteral("テーブル %1 の %2 行目: ").arg(name).arg(row) + insert.lastError().text());
    }
    // Reached only when every row went in; on a throw the unique_ptr still destroys the table
    // object.
    rows->close();
}

} // namespace

QString oldFolder()
{
#ifdef Q_OS_WIN
    return QStringLiteral("C:\\Book");
#else
    return QDir::home().absoluteFilePath(QStringLiteral("Book"));
#endif
}

QString missingFolderMessage()
{
#ifdef Q_OS_WIN
    return QStringLiteral("改訂6版のデータフォルダ(Book)がCドライブ上にありませんのでこの作業は出来ません。");
#else
    return QStringLiteral("改訂6版のデータフォルダ（%1）がありませんのでこの作業は出来ません。")
        .arg(QDir::toNativeSeparators(oldFolder()));
#endif
}

// The base folder is joined as is, so it must already end in a separator: "/opt/app/" gives
// "/opt/app/Temp".
QString tempFolder(const QString& baseFolder) { return baseFolder + QStringLiteral("Temp"); }

void importTables(QSqlDatabase db, OldDatabase& old, const QString& folder, const Progress& progress)
{
    // open is outside the try, so a failing open throws without close; every later failure closes
    // the reader and rethrows.
    old.open(folder);
    try {
        const QFileInfoList files =
            QDir(folder).entryInfoList({QStringLiteral("*.dat")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
        Sql::Transaction transaction(db);
        for (const QFileInfo& file : files) {
            const QString name = file.completeBaseName();
            // Each file is upgraded in place before its table is looked up, so a file whose table
            // the main database lacks is still rewritten.
            old.upgradeTable(name);
            const QString table = mainTableFor(db, name);
            if (table.isEmpty()) continue;
            importTable(db, old, name, table, progress);
        }
        // Commit only after every file; an exception before this leaves the transaction
        // uncommitted.
        transaction.commit();
    } catch (...) {
        old.close();
        throw;
    }
    old.close();
}

void setMissingFlags(QSqlDatabase db)
{
    Sql::exec(db, QStringLiteral("Update Book Set kintaiF=0 where kintaiF is null;"));
    Sql::exec(db, QStringLiteral("Update Book Set haikiF=0  where haikiF  is null;"));
}

void removeTree(const QString& folder) { Files::removeTree(folder); }

} // namespace OldDataConversion

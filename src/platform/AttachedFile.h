#pragma once
// Another database file attached to a connection for reading only (the merge
// source, the stock-check file). Attached read-write, the file takes a write
// lock with every transaction the connection begins (BEGIN IMMEDIATE locks
// each attached file it may write): a program with a write open on that
// file then held the shared library for the busy time-out and failed the
// action. Read-only, it takes only the read lock its statements need.
#include <QSqlDatabase>
#include <QString>

namespace AttachedFile {

// The file as a SQLite URI that opens it read-only: "file:", the absolute
// path with '%', '?' and '#' escaped, then "?mode=ro". A network path keeps
// its two leading slashes inside the path (an empty authority).
QString readOnlyUri(const QString& file);

// Attaches the file under `schema`, read-only. Throws Sql::Error when it
// cannot be attached, or when the connection would attach it any other way
// (URI names off): then it is detached again.
void attachReadOnly(QSqlDatabase db, const QString& file, const QString& schema);

} // namespace AttachedFile

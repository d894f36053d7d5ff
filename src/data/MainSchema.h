#pragma once
// The creation script of the main database "QuiraData.db3": every table and
// index, each only when missing, so it is safe to run at every start and on
// a file that several workstations share.
#include <QSqlDatabase>
#include <QStringList>

namespace MainSchema {

// The whole script as one text.
QString script();
// Its CREATE TABLE statements. They run first; the indexes wait until the
// column upgrades of an older file have added the columns they cover.
QStringList tableStatements();
// Its index statements: the indexes created when missing, and indexes an
// earlier version made and a wider one has replaced dropped.
QStringList indexStatements();
// Those of them whose columns the file's tables have.
QStringList indexStatements(QSqlDatabase db);

} // namespace MainSchema

#include "data/Repair.h"

#include "data/MainSchema.h"
#include "platform/Sql.h"

#include <QSqlQuery>

namespace Repair {

void reindexAll(QSqlDatabase db)
{
    QStringList tables;
    QSqlQuery q = Sql::exec(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = \"table\""));
    while (q.next()) tables << q.value(0).toString();
    q.finish();
    // The names come from the database itself, yet a name may hold any
    // character, so each is quoted.
    for (const QString& name : tables) Sql::exec(db, QStringLiteral("ReIndex ") + Sql::quoteIdentifier(name));
}

namespace {

QVariant sequenceOf(QSqlDatabase db, const QString& table)
{
    if (!Sql::tableExists(db, QStringLiteral("sqlite_sequence"))) return {};
    return Sql::scalar(db, QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?"), {table});
}

// Columns of `from` that `to` also has, each quoted, joined by commas.
QString sharedColumns(QSqlDatabase db, const QString& from, const QString& to)
{
    const QStringList target = Sql::columns(db, to);
    QStringList shared;
    for (const QString& c : Sql::columns(db, from))
        if (target.contains(c, Qt::CaseInsensitive)) shared << Sql::quoteIdentifier(c);
    return shared.join(u',');
}

} // namespace

void rebuildKashibo(QSqlDatabase db)
{
    const QVariant counter = sequenceOf(db, QStringLiteral("kashibo"));
    Sql::Transaction transaction(db);
    Sql::exec(db, QStringLiteral("DROP TABLE IF EXISTS tmp"));
    Sql::exec(db, QStringLiteral("ALTER TABLE kashibo RENAME TO tmp"));
    for (const QString& stmt : MainSchema::tableStatements()) Sql::exec(db, stmt);
    // By name, not by position: an older file may hold its columns in
    // another order than the creation script.
    const QString columns = sharedColumns(db, QStringLiteral("tmp"), QStringLiteral("kashibo"));
    Sql::exec(db, QStringLiteral("INSERT INTO kashibo (%1) SELECT %1 FROM tmp").arg(columns));
    Sql::exec(db, QStringLiteral("DROP TABLE IF EXISTS tmp"));
    // The renamed table took the register's indexes with it; they are
    // created again now that their names are free.
    for (const QString& stmt : MainSchema::indexStatements(db)) Sql::exec(db, stmt);
    // Record numbers of deleted loans are not handed out again.
    if (counter.isValid() && !counter.isNull()) {
        Sql::exec(db, QStringLiteral("UPDATE sqlite_sequence SET seq = MAX(seq, ?) WHERE name = 'kashibo'"),
                  {counter});
        Sql::exec(db,
                  QStringLiteral("INSERT INTO sqlite_sequence (name, seq) SELECT 'kashibo', ?"
                                 " WHERE NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = 'kashibo')"),
                  {counter});
    }
    transaction.commit();
}

} // namespace Repair

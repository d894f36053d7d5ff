#pragma once
// The rows of a query as "a|b|c" texts, for comparing a table with what a
// test expects.
#include "platform/Sql.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

// Every row of `sql` as its values joined by "|"; a NULL value reads as
// `null` (pass an empty text where NULL and empty need not differ).
inline QStringList queryRows(QSqlDatabase db, const QString& sql, const QString& null = QStringLiteral("<null>"))
{
    QStringList out;
    QSqlQuery q = Sql::exec(db, sql);
    while (q.next()) {
        QStringList vals;
        for (int i = 0; i < q.record().count(); ++i) vals << (q.value(i).isNull() ? null : q.value(i).toString());
        out << vals.join(u'|');
    }
    return out;
}

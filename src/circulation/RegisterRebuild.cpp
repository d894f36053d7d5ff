#include "circulation/RegisterRebuild.h"

#include "platform/Sql.h"

#include <QSqlQuery>
#include <QVector>
#include <utility>

namespace RegisterRebuild {

void apply(QSqlDatabase db)
{
    // Returned loans too carry the borrower's present number; loans of a
    // deleted borrower keep the number they had.
    Sql::exec(db, QStringLiteral("UPDATE kashibo SET seitoNo=(SELECT seito_No FROM name WHERE kashibo.name_ID=name.name_ID)\n"
                                 "WHERE name_ID IN (SELECT name_ID FROM name WHERE kashibo.name_ID=name.name_ID)"));
    Sql::runScript(db, QStringLiteral("UPDATE Book SET KashidashiF=0;UPDATE Book SET YoyakuF=0;UPDATE Name SET MihenkyakuSU=0;"));
    Sql::exec(db, QStringLiteral("UPDATE book SET kashidashiF=1 WHERE book_ID IN (SELECT book_ID FROM kashibo WHERE kashiFlg='1')"));

    // The counts are read whole before they are written back.
    QVector<std::pair<QVariant, QVariant>> counts;
    QSqlQuery q = Sql::exec(db, QStringLiteral("SELECT name_ID , COUNT(*) as cnt FROM kashibo WHERE kashiFlg = 1 GROUP BY name_ID"));
    while (q.next()) counts.push_back({q.value(1), q.value(0)});
    q.finish();
    for (const auto& [cnt, nameId] : counts)
        Sql::execNamed(db, QStringLiteral("UPDATE name SET mihenkyakuSU = :PM1 WHERE name_ID = :PM2"),
                       {{QStringLiteral(":PM1"), cnt}, {QStringLiteral(":PM2"), nameId}});

    Sql::exec(db, QStringLiteral("UPDATE book SET yoyakuF = 1 WHERE book_ID IN (SELECT book_ID FROM yoyaku)"));
}

} // namespace RegisterRebuild

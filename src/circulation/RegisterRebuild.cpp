#include "circulation/RegisterRebuild.h"

#include "platform/Sql.h"

#include <QSqlQuery>
#include <QVector>
#include <utility>

namespace RegisterRebuild {

void apply(QSqlDatabase db)
{
    // Only rows whose value changes are written: on a register of millions
    // of loans nearly all already hold what the rebuild would put there.
    // Returned loans too carry the borrower's present number; loans of a
    // deleted borrower keep the number they had.
    Sql::exec(db, QStringLiteral("UPDATE kashibo SET seitoNo=name.seito_No FROM name\n"
                                 "WHERE kashibo.name_ID=name.name_ID AND kashibo.seitoNo IS NOT name.seito_No"));
    const QString onLoan = QStringLiteral("SELECT book_ID FROM kashibo WHERE kashiFlg='1' AND +book_ID IS NOT NULL");
    Sql::exec(db, QStringLiteral("UPDATE book SET kashidashiF=0 WHERE kashidashiF IS NOT 0 AND book_ID NOT IN (%1)").arg(onLoan));
    Sql::exec(db, QStringLiteral("UPDATE book SET kashidashiF=1 WHERE kashidashiF IS NOT 1 AND book_ID IN (%1)").arg(onLoan));

    // Open loans counted per borrower; borrowers without one hold 0.
    Sql::exec(db, QStringLiteral("UPDATE name SET mihenkyakuSU=open.cnt\n"
                                 "FROM (SELECT name_ID, COUNT(*) AS cnt FROM kashibo WHERE kashiFlg = '1' GROUP BY +name_ID) AS open\n"
                                 "WHERE name.name_ID=open.name_ID AND name.mihenkyakuSU IS NOT open.cnt"));
    Sql::exec(db, QStringLiteral("UPDATE name SET mihenkyakuSU=0 WHERE mihenkyakuSU IS NOT 0\n"
                                 "AND name_ID NOT IN (SELECT name_ID FROM kashibo WHERE kashiFlg = '1' AND +name_ID IS NOT NULL)"));

    const QString reserved = QStringLiteral("SELECT book_ID FROM yoyaku WHERE book_ID IS NOT NULL");
    Sql::exec(db, QStringLiteral("UPDATE book SET yoyakuF=0 WHERE yoyakuF IS NOT 0 AND book_ID NOT IN (%1)").arg(reserved));
    Sql::exec(db, QStringLiteral("UPDATE book SET yoyakuF=1 WHERE yoyakuF IS NOT 1 AND book_ID IN (%1)").arg(reserved));
}

} // namespace RegisterRebuild

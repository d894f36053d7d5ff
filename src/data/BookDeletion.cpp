#include "data/BookDeletion.h"

#include "platform/Sql.h"

namespace BookDeletion {

void deleteWithLinks(QSqlDatabase db, const QString& books, const QString& links, const QVariantMap& params)
{
    Sql::execNamed(db, QStringLiteral(
        "UPDATE Name SET mihenkyakuSU = MAX(0, COALESCE(mihenkyakuSU, 0) - "
        "(SELECT COUNT(*) FROM kashibo WHERE kashibo.NAME_ID = Name.NAME_ID AND kashibo.kashiFlg = '1' AND kashibo.%1)) "
        "WHERE NAME_ID IN (SELECT NAME_ID FROM kashibo WHERE kashiFlg = '1' AND %1)").arg(links), params);
    Sql::execNamed(db, QStringLiteral("Delete from kashibo where ") + links, params);
    Sql::execNamed(db, QStringLiteral("Delete from yoyaku where ") + links, params);
    Sql::execNamed(db, QStringLiteral("Delete from Book where ") + books, params);
}

} // namespace BookDeletion

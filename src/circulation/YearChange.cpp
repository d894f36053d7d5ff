#include "circulation/YearChange.h"

#include "platform/DataSet.h"
#include "platform/Sql.h"

namespace YearChange {

void deleteLeavers(QSqlDatabase db, const QString& from, const QString& to)
{
    const QVariantMap range{{QStringLiteral(":PM1"), from}, {QStringLiteral(":PM2"), to}};
    Sql::Transaction tx(db);
    Sql::execNamed(db, QStringLiteral("Delete From kashibo where (SeitoNo>=:PM1 and SeitoNo<=:PM2) and kashiFlg <> 1 "), range);
    Sql::execNamed(db, QStringLiteral("Delete from Name where (Seito_No>=:PM1 and Seito_No<=:PM2) and mihenkyakuSU=0"), range);
    Sql::execNamed(db, QStringLiteral("Delete from yoyaku where (Seito_No>=:PM1 and Seito_No<=:PM2)"), range);
    tx.commit();
}

QString duplicateSql()
{
    return QStringLiteral("SELECT COUNT(*) AS cnt , seito_No2 FROM name WHERE seito_No2<>'' GROUP BY seito_No2 HAVING  COUNT(*) > 1");
}

bool hasMissingNewNumbers(QSqlDatabase db)
{
    return Sql::toInt(Sql::scalar(db, QStringLiteral("SELECT COUNT(*) FROM name WHERE Seito_NO2 IS NULL OR Seito_NO2=''"))) > 0;
}

void applyNewNumbers(QSqlDatabase db)
{
    Sql::exec(db, QStringLiteral("UPDATE name SET seito_No = seito_No2 , seito_No2 = ''"));
}

std::unique_ptr<TDataSet> exchangeTable(const QString& connection)
{
    auto t = TDataSet::table(connection, QStringLiteral("Name"), QStringLiteral("seito_No"));
    t->setColumns({QStringLiteral("seito_No"), QStringLiteral("NAME"), QStringLiteral("Seito_NO2")});
    t->defineField(QStringLiteral("seito_No"), QStringLiteral("利用者番号"), 10);
    t->defineField(QStringLiteral("NAME"), QStringLiteral("利用者"), 24);
    t->defineField(QStringLiteral("Seito_NO2"), QStringLiteral("新利用者番号"), 12);
    t->setFilter(QStringLiteral("NAME_ID IS NOT NULL"));
    return t;
}

} // namespace YearChange

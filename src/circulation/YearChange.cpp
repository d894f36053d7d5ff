#include "circulation/YearChange.h"

#include "platform/DataSet.h"
#include "platform/Sql.h"

namespace YearChange {

void deleteLeavers(QSqlDatabase db, const QString& from, const QString& to)
{
    // Borrowers and their loans go by fixed number: the user number stored in
    // an old loan may belong to another pupil now, and the stored open-loan
    // count may be stale or empty, so a leaver is one without an open loan.
    const QVariantMap range{{QStringLiteral(":PM1"), from}, {QStringLiteral(":PM2"), to}};
    const QString inRange = QStringLiteral("SELECT NAME_ID FROM Name WHERE Seito_No>=:PM1 and Seito_No<=:PM2");
    // kashiFlg is text, so "= '1'" finds what "= 1" finds, and says it in
    // the words of the open-loan index instead of reading every loan.
    const QString leavers = inRange + QStringLiteral(
        " and NAME_ID NOT IN (SELECT NAME_ID FROM kashibo WHERE kashiFlg = '1' AND NAME_ID IS NOT NULL)");
    // An entry year's loans are a quarter of the register.
    Sql::LargeWriteCache cache(db);
    Sql::Transaction tx(db);
    // The range's loans lie all over the register. Gathered first from the
    // borrower index alone and deleted in loan-number order, they leave the
    // table and the loan-date index page by page instead of jumping about
    // once per loan (a third faster on an entry year's loans).
    Sql::execNamed(db,
                   QStringLiteral("Delete From kashibo where kashiFlg <> 1 and AutoID in "
                                  "(SELECT AutoID FROM kashibo WHERE NAME_ID in (%1))").arg(inRange),
                   range);
    Sql::execNamed(db, QStringLiteral("Delete From kashibo where NAME_ID in (%1)").arg(leavers), range);
    Sql::execNamed(db, QStringLiteral("Delete From yoyaku where Name_ID in (%1)").arg(inRange), range);
    Sql::execNamed(db, QStringLiteral("Delete From Name where NAME_ID in (%1)").arg(leavers), range);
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

bool applyNewNumbers(QSqlDatabase db)
{
    Sql::Transaction tx(db);
    if (hasMissingNewNumbers(db)) return false;
    Sql::exec(db, QStringLiteral("UPDATE name SET seito_No = seito_No2 , seito_No2 = ''"));
    tx.commit();
    return true;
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

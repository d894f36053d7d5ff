// The one-time conversion of every stored ISBN and ISBN key to 13 digits.
#include "data/U_MakeTable.h"

#include "data/U_DM.h"
#include "platform/Sql.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

// Rewrites one text column of a table with the normaliser. Only values of
// 9, 10, 12 or 13 characters are candidates; rows are read in rowid order in
// portions, so the updates never disturb a running read and a register of
// millions of loans does not sit in memory at once. Only changed values are
// written.
void convertColumn(QSqlDatabase db, const QString& table, const QString& column)
{
    const QString select = QStringLiteral("SELECT rowid, %2 FROM %1 WHERE rowid > ? AND Length(%2) IN (9,10,12,13)"
                                          " ORDER BY rowid LIMIT 2000")
                               .arg(table, column);
    QSqlQuery update(db);
    if (!update.prepare(QStringLiteral("UPDATE %1 SET %2 = ? WHERE rowid = ?").arg(table, column)))
        throw Sql::Error(update.lastError().text());
    qint64 last = -1;
    while (true) {
        QList<QPair<qint64, QString>> rows;
        QSqlQuery q = Sql::exec(db, select, {last});
        while (q.next()) rows.append({q.value(0).toLongLong(), q.value(1).toString()});
        if (rows.isEmpty()) return;
        for (const auto& [rowid, value] : rows) {
            const QString converted = TDM::CalcISBN13(value);
            if (converted == value) continue;
            update.addBindValue(converted);
            update.addBindValue(rowid);
            if (!update.exec()) throw Sql::Error(update.lastError().text());
        }
        last = rows.constLast().first;
    }
}

} // namespace

void TMakeTable::ConvISBN()
{
    QSqlDatabase db = m_dm.mainDb();
    Sql::Transaction transaction(db);
    convertColumn(db, QStringLiteral("Book"), QStringLiteral("ISBN"));
    // Staged books follow the same rule, or they would come back with 12 digits.
    convertColumn(db, QStringLiteral("Book2"), QStringLiteral("ISBN2"));
    convertColumn(db, QStringLiteral("kashibo"), QStringLiteral("ISBN_ID"));
    convertColumn(db, QStringLiteral("yoyaku"), QStringLiteral("ISBN_ID"));
    if (Sql::scalar(db, QStringLiteral("SELECT COUNT(*) FROM Reg WHERE ID = 2")).toInt() == 0)
        Sql::exec(db, QStringLiteral("INSERT INTO Reg (ID, N3) VALUES (2, 13)"));
    else
        Sql::exec(db, QStringLiteral("UPDATE Reg SET N3 = 13 WHERE ID = 2"));
    transaction.commit();
    m_dm.IsbnLength = 13;
}

#pragma once
// The ledger databases plus borrowers and loans for the statistics windows.
#include "LedgerDb.h"

#include <QSqlRecord>
#include <QStringList>

class StatsDb : public LedgerDb {
protected:
    void addBorrowers(const QList<QStringList>& rows)   // NAME_ID, seito_No, NAME
    {
        Sql::Transaction tx(m_db->db());
        for (const QStringList& r : rows)
            Sql::exec(m_db->db(), QStringLiteral("INSERT INTO Name (NAME_ID, seito_No, NAME) VALUES (?,?,?)"), {r[0], r[1], r[2]});
        tx.commit();
    }
    // `count` loans of a borrower on one day, under the user number of that time.
    void addLoans(const QString& nameId, const QString& seitoNo, const QString& day, int count = 1)
    {
        Sql::Transaction tx(m_db->db());
        for (int i = 0; i < count; ++i)
            Sql::exec(m_db->db(),
                      QStringLiteral("INSERT INTO kashibo (BOOK_ID, NAME_ID, seitoNo, kashidashibi, kashiFlg) VALUES (?,?,?,?,'1')"),
                      {++m_bookNo, nameId, seitoNo, day});
        tx.commit();
    }
    // Rows of a work-database query as texts (an empty value as "").
    QList<QStringList> rows(const QString& sql)
    {
        QList<QStringList> out;
        QSqlQuery q = Sql::exec(m_dm->hmDb(), sql);
        while (q.next()) {
            QStringList r;
            for (int i = 0; i < q.record().count(); ++i) r << q.value(i).toString();
            out << r;
        }
        return out;
    }

    qint64 m_bookNo = 1000;
};

/*
 * Adds loan-statistics helpers to LedgerDb. open<W> builds the window behind a menu button.
 * addBorrowers, addTitledBooks and addLoans insert Name, Book and kashibo rows, each batch in one
 * transaction. Loans join to borrowers by NAME_ID and to books by BOOK_ID, so a test can add loans
 * whose book or borrower does not exist. Every loan is written with kashiFlg '0'.
 */
#pragma once
// Real databases with borrowers, books and loans for the statistics windows.
#include "LedgerDb.h"
#include "app/FeatureWindows.h"

#include <memory>

// id is NAME_ID. number is stored as text, so "A0001" and "" stay as they are.
struct Borrower {
    const char* id;
    const char* number;   // seito_No
    const char* name;
};

// title is written to both syomei1 and syomei2, and callNumber goes into seikyu.
struct TitledBook {
    qint64 id;
    const char* title;    // syomei2
    const char* callNumber;
};

struct Loan {
    qint64 book;
    const char* borrower;
    // Written as given, so it may carry a time of day.
    const char* lent;     // kashidashibi
};

class LoanDb : public LedgerDb {
protected:
    // The window of the main menu's button, as the menu opens it.
    template <typename W>
    std::unique_ptr<W> open(const char* button)
    {
        const FeatureWindows::Factory make = FeatureWindows::find(QString::fromUtf8(button));
        EXPECT_TRUE(make) << button;
        // Unlike the ledger fixture's open, this does not call FormShow. Callers call FormShow or
        // FormActivate themselves.
        std::unique_ptr<W> w(qobject_cast<W*>(make(*m_dm, nullptr)));
        EXPECT_TRUE(w) << button;
        return w;
    }
    void addBorrowers(const QList<Borrower>& borrowers)
    {
        Sql::Transaction tx(m_db->db());
        for (const Borrower& b : borrowers)
            Sql::exec(m_db->db(), QStringLiteral("INSERT INTO Name (NAME_ID, seito_No, NAME) VALUES (?,?,?)"),
                      {QString::fromUtf8(b.id), QString::fromUtf8(b.number), QString::fromUtf8(b.name)});
        tx.commit();
    }
    void addTitledBooks(const QList<TitledBook>& books)
    {
        Sql::Transaction tx(m_db->db());
        for (const TitledBook& b : books)
            Sql::exec(m_db->db(), QStringLiteral("INSERT INTO Book (BOOK_ID, syomei1, syomei2, seikyu) VALUES (?,?,?,?)"),
                      {b.id, QString::fromUtf8(b.title), QString::fromUtf8(b.title), QString::fromUtf8(b.callNumber)});
        tx.commit();
    }
    void addLoans(const QList<Loan>& loans)
    {
        Sql::Transaction tx(m_db->db());
        for (const Loan& l : loans)
            Sql::exec(m_db->db(), QStringLiteral("INSERT INTO kashibo (BOOK_ID, NAME_ID, kashidashibi, kashiFlg) VALUES (?,?,?,'0')"),
                      {l.book, QString::fromUtf8(l.borrower), QString::fromUtf8(l.lent)});
        tx.commit();
    }
};

// Readable failures: lists compared as their lines.
inline std::string lines(const QStringList& l) { return l.join(u'\n').toStdString(); }

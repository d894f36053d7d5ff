/*
 * Times the lending desk twice over the same large file: once by driving the program's window
 * handlers, and once by hand through prepared statements in BareDesk. run opens a Workstation and
 * the desk window, then opens a second, direct connection to the same main file and a separate
 * work database for the bare side. It uses visits to pick borrowers and books, giving each side
 * its own, so neither side touches the other's rows. Each round scans a borrower, scans five
 * books, lends them and returns one, timing the program and the bare side in turn; round zero only
 * warms up. A commit hook counts the program's commits during lending, and every program step must
 * leave no queued messages.
 */
#include "DeskBench.h"

#include "Lite.h"
#include "Workstation.h"
#include "circulation/U_Fgyoumu1.h"
#include "data/U_DM.h"
#include "platform/Sql.h"

#include <QDate>
#include <QDateEdit>
#include <QLineEdit>
#include <QRadioButton>
#include <QSqlDriver>
#include <QSqlQuery>
#include <stdexcept>

namespace DeskBench {
namespace {

// One borrower with the five books it will borrow; run gives consecutive visits to the program
// side and the bare side.
struct Visit {
    QString nameId, seitoNo;
    QVector<qint64> books;   // five
};

// Borrowers with nothing out and books free to lend, spread over the file.
QVector<Visit> visits(QSqlDatabase db, int count)
{
    QVector<Visit> out;
    // Takes borrowers with a zero mihenkyakuSU, looking only among the 4000 highest NAME_IDs and
    // taking the highest first, so the chosen rows sit at the far end of the table.
    QSqlQuery who = Sql::exec(db, QStringLiteral("SELECT NAME_ID, seito_No FROM Name WHERE mihenkyakuSU=0 "
                                                 "AND NAME_ID IN (SELECT NAME_ID FROM Name ORDER BY NAME_ID DESC LIMIT 4000) "
                                                 "ORDER BY NAME_ID DESC LIMIT ?"), {count});
    while (who.next()) out.push_back({who.value(0).toString(), who.value(1).toString(), {}});
    // Every 37th book from BOOK_ID 5 onward is a candidate; it must carry no flag and, if it has
    // an ISBN, no reservation on that ISBN, so no step of the desk's checks stops it.
    QSqlQuery books = Sql::exec(db, QStringLiteral("SELECT BOOK_ID FROM Book WHERE BOOK_ID % 37 = 5 AND kashidashiF=0 "
                                                   "AND kintaiF=0 AND haikiF=0 AND yoyakuF=0 AND (ISBN='' OR ISBN NOT IN "
                                                   "(SELECT ISBN_ID FROM yoyaku)) ORDER BY BOOK_ID LIMIT ?"), {count * 5});
    // Deals the books out five per visit in BOOK_ID order: rows 0 to 4 go to the first visit, 5 to
    // 9 to the second, and so on.
    for (int i = 0; books.next(); ++i) out[i / 5].books << books.value(0).toLongLong();
    // Rejects a short pick: fewer borrowers than asked, or a last visit with fewer than five books
    // because the book query ran dry.
    if (out.size() < count || out.back().books.size() < 5) throw std::runtime_error("too few free borrowers or books");
    return out;
}

// Any message the program queued during a step means the step did not go through silently, so the
// bench stops and names the step and the joined messages.
void expectQuiet(const char* step)
{
    const QStringList m = Workstation::takeMessages();
    if (!m.isEmpty()) throw std::runtime_error(std::string(step) + ": " + m.join(u'|').toStdString());
}

// The desk as the librarian drives it: text in a field, then Enter.
struct ProgramDesk {
    // The open desk window; every action writes a field and calls the same handler that pressing
    // Enter in that field calls.
    TFgyoumu1& w;
    void scanBorrower(const Visit& v)
    {
        w.edit3()->setText(v.seitoNo);
        w.Edit3KeyPress();
        expectQuiet("borrower scan");
        // After a successful scan the handler leaves the borrower's NAME_ID in the field, so any
        // other text means no borrower was found.
        if (w.edit3()->text() != v.nameId) throw std::runtime_error("borrower scan found nobody");
    }
    void scanBook(qint64 id)
    {
        w.edit4()->setText(QString::number(id));
        w.Edit4KeyPress();
        expectQuiet("book scan");
    }
    // Lends whatever the earlier book scans put on the window's list.
    void lend() { w.Button1Click(); expectQuiet("lending"); }
    void giveBack(qint64 id)
    {
        w.edit5()->setText(QString::number(id));
        w.Edit5KeyPress();
        expectQuiet("return");
    }
};

// The same work by hand: prepared statements, one transaction for the loans.
struct BareDesk {
    // Direct connection to the main database, the same file the program has open.
    lite::Db& main;
    // Separate work database that holds WK01, the bare side's list of scanned books.
    lite::Db& hm;
    // NAME_ID of the last scanned borrower; lend and the loan rows use it.
    QString nameId;

    // Reads the whole work list back, standing in for redrawing it after each change.
    void listWork() { lite::Stmt(hm, "SELECT * FROM WK01 ORDER BY BOOK_ID").drain(); }
    void scanBorrower(const Visit& v)
    {
        // A new borrower starts with an empty work list.
        lite::Stmt(hm, "DELETE FROM WK01").step();
        listWork();
        lite::Stmt who(main, "SELECT * FROM Name WHERE seito_No=?");
        who.bind(1, v.seitoNo);
        if (!who.step()) throw std::runtime_error("bare: no borrower");
        // The first column of the Name row is taken as the borrower's id.
        nameId = who.text(0);
        lite::Stmt loans(main, "SELECT Book.BOOK_ID, Book.syomei2, henkyakuyotei FROM kashibo LEFT JOIN Book ON "
                               "kashibo.BOOK_ID=Book.BOOK_ID WHERE kashibo.kashiFlg='1' AND kashibo.NAME_ID=? "
                               "ORDER BY henkyakuyotei");
        // Reads all of the borrower's open loans, ordered by due date, as the desk would show
        // them.
        loans.bind(1, nameId).drain();
    }
    void scanBook(qint64 id)
    {
        lite::Stmt book(main, "SELECT * FROM Book WHERE BOOK_ID=?");
        if (!book.bind(1, id).step()) throw std::runtime_error("bare: no book");
        // Index 29 is ISBN in the Book column order that the generated books CSV header lists;
        // index 3 below is syomei2.
        const QString isbn = book.text(29);
        lite::Stmt listed(hm, "SELECT COUNT(*) FROM WK01 WHERE BOOK_ID=?");
        listed.bind(1, id).step();
        // Reads the reservation queue for this copy, or for any copy with the same non-empty ISBN,
        // oldest first.
        lite::Stmt queue(main, "SELECT Name_ID FROM yoyaku WHERE Book_ID=? OR (ISBN_ID=? AND ISBN_ID<>'') "
                               "ORDER BY yoyakuDTime");
        queue.bind(1, id).bind(2, isbn).drain();
        lite::Stmt add(hm, "INSERT INTO WK01 (BOOK_ID, syomei) VALUES (?, ?)");
        add.bind(1, id).bind(2, book.text(3)).step();
        listWork();
    }
    void lend(const QDate& today, const QDate& due)
    {
        QVector<qint64> ids;
        lite::Stmt list(hm, "SELECT BOOK_ID FROM WK01 ORDER BY BOOK_ID");
        while (list.step()) ids << list.int64(0);
        lite::Stmt who(main, "SELECT seito_No FROM Name WHERE NAME_ID=?");
        who.bind(1, nameId).step();
        const QString seitoNo = who.text(0);
        // The Reg update runs outside the loan transaction, so it commits by itself first,
        // matching the two commits the note at the end reports for the program.
        main.exec("UPDATE Reg SET A1='A' WHERE ID=1");
        // IMMEDIATE takes the write lock at once, and all five loans then commit together.
        main.exec("BEGIN IMMEDIATE");
        // Each statement is prepared once before the loop and reset after each step, so every book
        // reuses it.
        lite::Stmt book(main, "SELECT ISBN FROM Book WHERE BOOK_ID=?");
        lite::Stmt flag(main, "UPDATE Book SET kashidashiF=1 WHERE BOOK_ID=?");
        lite::Stmt loan(main, "INSERT INTO kashibo (BOOK_ID, NAME_ID, seitoNo, henkyakuyotei, kashidashibi, kashiFlg,"
                              " ISBN_ID) VALUES (?,?,?,?,?,'1',?)");
        lite::Stmt count(main, "UPDATE Name SET mihenkyakuSU=mihenkyakuSU+1 WHERE NAME_ID=?");
        // Removes this borrower's own reservation of the copy, or of its ISBN when the ISBN is
        // non-empty.
        lite::Stmt own(main, "DELETE FROM yoyaku WHERE (Book_ID=? OR (ISBN_ID<>'' AND ISBN_ID=?)) AND Name_ID=?");
        // ?1 appears twice, so one bind sets both; the flag is recomputed from whatever
        // reservations of the copy are left after the delete.
        lite::Stmt reserved(main, "UPDATE Book SET yoyakuF=EXISTS (SELECT 1 FROM yoyaku WHERE Book_ID=?1) "
                                  "WHERE BOOK_ID=?1");
        // For each scanned book: read its ISBN, mark it lent, add the open loan with today's and
        // the due date in ISO form, raise the borrower's count, drop the borrower's own
        // reservation and refresh the reservation flag.
        for (qint64 id : ids) {
            book.bind(1, id).step();
            const QString isbn = book.text(0);
            book.reset();
            flag.bind(1, id).step();
            flag.reset();
            loan.bind(1, id).bind(2, nameId).bind(3, seitoNo).bind(4, due.toString(Qt::ISODate));
            loan.bind(5, today.toString(Qt::ISODate)).bind(6, isbn).step();
            loan.reset();
            count.bind(1, nameId).step();
            count.reset();
            own.bind(1, id).bind(2, isbn).bind(3, nameId).step();
            own.reset();
            reserved.bind(1, id).step();
            reserved.reset();
        }
        main.exec("COMMIT");
        // After the commit the work list is emptied and drawn again.
        lite::Stmt(hm, "DELETE FROM WK01").step();
        listWork();
    }
    void giveBack(qint64 id, const QDate& today)
    {
        // The oldest open loan of the copy, by AutoID, gives the borrower.
        lite::Stmt open(main, "SELECT NAME_ID FROM kashibo WHERE kashiFlg='1' AND BOOK_ID=? ORDER BY AutoID");
        if (!open.bind(1, id).step()) throw std::runtime_error("bare: no open loan");
        const QString who = open.text(0);
        main.exec("BEGIN IMMEDIATE");
        // Closes every open loan of the copy, not only the one found above.
        lite::Stmt close(main, "UPDATE kashibo SET kashiFlg='', henkyakubi=? WHERE kashiFlg='1' AND BOOK_ID=?");
        close.bind(1, today.toString(Qt::ISODate)).bind(2, id).step();
        lite::Stmt flag(main, "UPDATE Book SET kashidashiF=0 WHERE BOOK_ID=?");
        flag.bind(1, id).step();
        // The count is never lowered below zero.
        lite::Stmt count(main, "UPDATE Name SET mihenkyakuSU=mihenkyakuSU-1 WHERE NAME_ID=? AND mihenkyakuSU>0");
        count.bind(1, who).step();
        main.exec("COMMIT");
        // The reads after the commit stand in for what the window shows after a return: the book,
        // its HKN row, the borrower, the borrower's remaining loans and the copy's reservation
        // queue.
        lite::Stmt shown(main, "SELECT * FROM Book WHERE BOOK_ID=?");
        shown.bind(1, id).step();
        lite::Stmt place(main, "SELECT * FROM HKN WHERE HKN_ID=?");
        // Column 18 of Book is HKN_ID in the CSV column order.
        place.bind(1, shown.int64(18)).drain();
        lite::Stmt name(main, "SELECT * FROM Name WHERE NAME_ID=?");
        name.bind(1, who).drain();
        lite::Stmt loans(main, "SELECT Book.BOOK_ID, Book.syomei2, henkyakuyotei FROM kashibo LEFT JOIN Book ON "
                               "kashibo.BOOK_ID=Book.BOOK_ID WHERE kashibo.kashiFlg='1' AND kashibo.NAME_ID=? "
                               "ORDER BY henkyakuyotei");
        loans.bind(1, who).drain();
        lite::Stmt queue(main, "SELECT Name_ID FROM yoyaku WHERE Book_ID=? OR (ISBN_ID=? AND ISBN_ID<>'') "
                               "ORDER BY yoyakuDTime");
        queue.bind(1, id).bind(2, shown.text(29)).drain();
    }
};

// Counts each commit on the program's connection; returning 0 lets the commit proceed, because
// sqlite3 turns a commit into a rollback when the hook returns nonzero.
int commitHook(void* counter)
{
    ++*static_cast<int*>(counter);
    return 0;
}

// Pulls the raw sqlite3 pointer out of the Qt driver's handle; this only makes sense when the
// connection uses the SQLite driver.
sqlite3* handleOf(QSqlDatabase db)
{
    const QVariant v = db.driver()->handle();
    return *static_cast<sqlite3* const*>(v.constData());
}

} // namespace

QVector<Result> run(const QString& programFolder, const QString& dataFolder, const QString& bareWorkFile, int runs)
{
    Workstation ws(programFolder, dataFolder);
    TDM& dm = ws.dm();
    // The schema steps run before the desk window is created on the same data module.
    ws.schemaSteps();
    TFgyoumu1 window(dm);
    window.setCompanions(nullptr, nullptr);
    window.FormShow();
    // Both confirmation options are switched off, and expectQuiet then checks that opening the
    // desk queued no messages.
    window.lendConfirmOff()->setChecked(true);
    window.returnConfirmOff()->setChecked(true);
    expectQuiet("opening the desk");
    ProgramDesk program{window};

    lite::Db main(dataFolder + QStringLiteral("QuiraData.db3"));
    lite::Db hm(bareWorkFile);
    // WK01 is recreated empty in the separate work file each run, so the bare side never writes
    // its work list into the main file.
    hm.exec("DROP TABLE IF EXISTS WK01; CREATE TABLE WK01 (BOOK_ID INTEGER NOT NULL PRIMARY KEY, syomei VARChar(30))");
    BareDesk bare{main, hm, {}};
    // The bare side takes its lending and due dates from the window's date fields, so both sides
    // write the same dates.
    const QDate today = window.dateEdit1()->date();
    const QDate due = window.dateEdit2()->date();

    int mainCommits = 0;
    // Only the program's connection is hooked; the bare side's commits on its own connection are
    // not counted.
    sqlite3_commit_hook(handleOf(dm.mainDb()), commitHook, &mainCommits);

    // Each result holds a label, the program and bare sample sets, and a bound given both as text
    // and as a factor; only lend gets a note, after the loop.
    Result borrower{QStringLiteral("desk: borrower scan"), {}, {}, QStringLiteral("<= 2x"), 2.0, {}};
    Result book{QStringLiteral("desk: book scan (all checks)"), {}, {}, QStringLiteral("<= 2x"), 2.0, {}};
    Result lend{QStringLiteral("desk: lend five books"), {}, {}, QStringLiteral("<= 1.5x"), 1.5, {}};
    Result giveBack{QStringLiteral("desk: return one book"), {}, {}, QStringLiteral("<= 2x"), 2.0, {}};

    // The first round warms both sides and is not counted.
    const QVector<Visit> v = visits(dm.mainDb(), 2 * (runs + 1));
    // Overwritten every round, so the note reports the commits of the last round's program lend.
    int lendCommits = -1;
    for (int r = 0; r <= runs; ++r) {
        const Visit& p = v[2 * r];
        const Visit& b = v[2 * r + 1];
        const bool counted = r > 0;
        // Round zero is timed like the others, but its samples are dropped.
        const auto add = [counted](Samples& s, double ms) {
            if (counted) s.add(ms);
        };
        add(borrower.program, timed([&] { program.scanBorrower(p); }));
        add(borrower.bare, timed([&] { bare.scanBorrower(b); }));
        // Program and bare scans alternate book by book, so neither side runs its five scans back
        // to back.
        for (int i = 0; i < 5; ++i) {
            add(book.program, timed([&] { program.scanBook(p.books[i]); }));
            add(book.bare, timed([&] { bare.scanBook(b.books[i]); }));
        }
        // Commits are counted only across the program's lend step.
        const int before = mainCommits;
        add(lend.program, timed([&] { program.lend(); }));
        lendCommits = mainCommits - before;
        add(lend.bare, timed([&] { bare.lend(today, due); }));
        // Both sides return their third book, so four of the five stay out.
        add(giveBack.program, timed([&] { program.giveBack(p.books[2]); }));
        add(giveBack.bare, timed([&] { bare.giveBack(b.books[2], today); }));

        // Checks through the program's connection that its borrower has exactly four open loans
        // left; any other count stops the bench.
        const int lent = Sql::scalar(dm.mainDb(), QStringLiteral("SELECT COUNT(*) FROM kashibo WHERE NAME_ID=? AND "
                                                                 "kashiFlg='1'"), {p.nameId}).toInt();
        if (lent != 4) throw std::runtime_error("the desk did not leave four of five books out");
    }
    // Removes the hook before the window closes.
    sqlite3_commit_hook(handleOf(dm.mainDb()), nullptr, nullptr);
    lend.note = QStringLiteral("%1 commits on the main file (the lock probe of Reg, then the loans)").arg(lendCommits);
    window.FormClose();
    return {borrower, book, lend, giveBack};
}

} // namespace DeskBench

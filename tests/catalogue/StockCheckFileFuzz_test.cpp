// Hostile and damaged stock-check files read in a child process with a
// memory budget: each marks the books it names or is refused with words that
// say why, and the list of unknown numbers stays short.
#include "catalogue/StockCheckFile.h"
#include "platform/Sql.h"
#include "support/MemoryBudget.h"
#include "support/TempFolder.h"

#include <QFile>
#include <QSqlDatabase>
#include <gtest/gtest.h>
#include <random>

namespace {

// A check file made by the given statements.
void makeFile(const QString& file, const QStringList& statements)
{
    {
        // A named connection keeps the default one free; the inner scope ends f before
        // removeDatabase, which Qt needs in order to drop a connection that no handle still uses.
        QSqlDatabase f = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("chkfuzz"));
        f.setDatabaseName(file);
        ASSERT_TRUE(f.open());
        for (const QString& s : statements) Sql::exec(f, s);
        f.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("chkfuzz"));
}

// Holds either what mark returned or, with refused set, the message of the Sql::Error it threw.
struct Reading {
    bool refused = false;
    QString message;
    StockCheckFile::Result result;
};

// Runs in the child: a catalogue of books 1 to 10 in memory, then the file.
Reading readInChild(const QString& file)
{
    Reading out;
    // tenkenF starts at 0 for all ten books, so mark can find at most ten and every number above
    // 10 is unknown.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("child"));
    db.setDatabaseName(QStringLiteral(":memory:"));
    // A catalogue that cannot open counts as a refusal with its own message.
    if (!db.open()) return {true, QStringLiteral("no catalogue"), {}};
    Sql::runScript(db, QStringLiteral("CREATE TABLE Book (BOOK_ID INTEGER PRIMARY KEY, tenkenF BOOLEAN);"
                                      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10) "
                                      "INSERT INTO Book SELECT i, 0 FROM n;"));
    // Only Sql::Error becomes a refusal; any other exception leaves the function.
    try {
        out.result = StockCheckFile::mark(db, file);
    } catch (const Sql::Error& e) {
        out.refused = true;
        out.message = e.message();
    }
    return out;
}

} // namespace

TEST(StockCheckFileFuzz, HostileTablesAreRefusedOrReadWithinBounds)
{
    struct Hostile {
        const char* what;
        QStringList make;
        QString refusal;   // words of the refusal; empty: read
    };
    // An SQL expression that builds a 50,000,000-character text; as a generated Book_ID it would
    // be built again for every row read.
    const QString big = QStringLiteral("printf('%.*c', 50000000, 'x')");
    // A case with refusal words expects mark to throw a message that holds them and ends with the
    // file path; a case without expects a read whose unknown list and shown text stay bounded.
    const Hostile cases[] = {
        {"a generated number", {QStringLiteral("CREATE TABLE chkTBL (SNo integer primary key, n, Book_ID GENERATED ALWAYS AS (%1))").arg(big),
                                QStringLiteral("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 200) "
                                               "INSERT INTO chkTBL (n) SELECT i FROM k")},
         QStringLiteral("計算で作られる列")},
        {"another generated column", {QStringLiteral("CREATE TABLE chkTBL (SNo integer primary key, Book_ID integer, "
                                                     "pad GENERATED ALWAYS AS (%1) STORED)").arg(QStringLiteral("zeroblob(10)")),
                                      QStringLiteral("INSERT INTO chkTBL (Book_ID) VALUES (1)")},
         QStringLiteral("計算で作られる列")},
        {"a view of endless rows", {QStringLiteral("CREATE VIEW chkTBL AS WITH RECURSIVE k(Book_ID) AS "
                                                   "(SELECT 1 UNION ALL SELECT Book_ID + 1 FROM k) SELECT Book_ID FROM k")},
         QStringLiteral("通常の表ではありません")},
        {"no number column", {QStringLiteral("CREATE TABLE chkTBL (SNo integer primary key, other)")},
         QStringLiteral("列 Book_ID がありません")},
        {"many unknown numbers", {QStringLiteral("CREATE TABLE chkTBL (SNo integer primary key autoincrement, Book_ID integer)"),
                                  QStringLiteral("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 100000) "
                                                 "INSERT INTO chkTBL (Book_ID) SELECT i FROM k")},
         {}},
        {"long texts for numbers", {QStringLiteral("CREATE TABLE chkTBL (SNo integer primary key autoincrement, Book_ID)"),
                                    QStringLiteral("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 50) "
                                                   "INSERT INTO chkTBL (Book_ID) SELECT printf('%.*c', 100000, 'y') FROM k")},
         {}},
    };
    // The files are built before the budgeted run, so only the reading counts against the budget.
    TempFolder tmp;
    std::vector<QString> files;
    for (const Hostile& h : cases) {
        // files.size() is read before the push, so files[i] is the file of cases[i].
        files.push_back(tmp.file(QStringLiteral("h%1.db3").arg(files.size())));
        makeFile(files.back(), h.make);
    }
    // The lambda returns an empty string when every check holds, else the text of the first
    // failure, which run.why() carries out.
    const BoundedRun run = runWithMemoryBudget(400, [&] {
        for (size_t i = 0; i < files.size(); ++i) {
            const Reading r = readInChild(files[i]);
            const std::string what = cases[i].what;
            if (!cases[i].refusal.isEmpty()) {
                if (!r.refused || !r.message.contains(cases[i].refusal) || !r.message.endsWith(files[i]))
                    return what + ": not refused as expected: " + r.message.toStdString();
                continue;
            }
            if (r.refused) return what + ": refused: " + r.message.toStdString();
            // kMaxListed caps the unknown numbers kept, and the text made from them must stay
            // under 200 * 1024 characters.
            if (r.result.unknown.size() > StockCheckFile::kMaxListed) return what + ": the list is not bounded";
            if (StockCheckFile::unknownText(r.result).size() > 200 * 1024) return what + ": the shown text is not bounded";
        }
        // files[4] holds the numbers 1 to 100000: books 1 to 10 are marked and 99990 are unknown,
        // the first being 11.
        const Reading many = readInChild(files[4]);
        if (many.result.read != 100000 || many.result.marked != 10 || many.result.unknownCount != 99990 ||
            many.result.unknown.value(0) != QStringLiteral("11"))
            return std::string("many unknown numbers: wrong counts");
        // 99990 unknown less the 98990 counted as more leaves 1000 numbers listed one by one in
        // the text.
        if (!StockCheckFile::unknownText(many.result).contains(QStringLiteral("ほか 98990 件（全部で 99990 件）")))
            return std::string("many unknown numbers: the text does not say how many more");
        return std::string();
    });
    EXPECT_TRUE(run.passed()) << run.why();
}

// A check file as the scanning tool writes it, its bytes mutated at random
// (seeded): each is read or refused with a message, never more.
TEST(StockCheckFileFuzz, MutatedFilesAreReadOrRefusedWithAMessage)
{
    TempFolder tmp;
    const QString good = tmp.file(QStringLiteral("good.db3"));
    makeFile(good, {QStringLiteral("CREATE TABLE chkTBL (SNo integer primary key autoincrement, Book_ID integer)"),
                    QStringLiteral("INSERT INTO chkTBL (Book_ID) VALUES (1), (2), (2), (999), (5)")});
    QFile in(good);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    // A fixed seed gives the same 60 mutated files on every run, so a failure repeats.
    std::mt19937 random(4242);
    std::vector<QString> files;
    for (int n = 0; n < 60; ++n) {
        QByteArray b = bytes;
        // One to six mutations per file.
        const int steps = 1 + int(random() % 6);
        for (int s = 0; s < steps; ++s) {
            // The position is drawn within the current size; a cut keeps at least 100 bytes, so b
            // never empties and the modulo never divides by zero.
            const qsizetype at = qsizetype(random() % quint32(b.size()));
            if (random() % 4 == 0) b.truncate(qMax<qsizetype>(at, 100));
            else b[at] = char(random());
        }
        files.push_back(tmp.file(QStringLiteral("m%1.db3").arg(n)));
        QFile out(files.back());
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(b);
    }
    const BoundedRun run = runWithMemoryBudget(400, [&] {
        for (const QString& file : files) {
            const Reading r = readInChild(file);
            // Any outcome passes except two: a refusal without a message, and a read whose unknown
            // list outgrows kMaxListed.
            if (r.refused && r.message.isEmpty()) return file.toStdString() + ": refused without a message";
            if (!r.refused && r.result.unknown.size() > StockCheckFile::kMaxListed) return file.toStdString() + ": unbounded";
        }
        return std::string();
    });
    EXPECT_TRUE(run.passed()) << run.why();
}

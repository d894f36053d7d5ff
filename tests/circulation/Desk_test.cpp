// What the desk reads for its return tab and its lists, without a window:
// the returned copy, its storage place, the waiting queue, the open loans,
// and the reads after a committed return.
#include "circulation/Desk.h"
#include "DeskTestSupport.h"
#include "platform/DataSet.h"

using namespace desktest;

namespace {

class DeskReads : public DeskTest {
protected:
    void SetUp() override
    {
        DeskTest::SetUp();
        // INSERT OR REPLACE sets HKN row 1, the place addBook gives every book, whether or not the
        // schema step already made a row with that id.
        Sql::exec(db, QStringLiteral("INSERT OR REPLACE INTO HKN (HKN_ID, HKN) VALUES (1, '第一書庫')"));
        addBorrower(QStringLiteral("100001"), QStringLiteral("10101"), QStringLiteral("山田太郎"));
    }
};

TEST_F(DeskReads, ReturnedCopyCarriesItsTitleCodePlaceKeyAndMarker)
{
    addBook(3001, QStringLiteral("走れメロス"), QStringLiteral("9784000000011"));
    struct Case {
        int kintaiF, haikiF;
        QString marker;
    };
    // haikiF decides the marker whenever it is set, with or without kintaiF. kintaiF alone gives
    // its own marker, and neither flag gives an empty one.
    const Case cases[] = {{0, 0, QString()},
                          {1, 0, QStringLiteral("襟帯図書")},
                          {0, 1, QStringLiteral("廃棄図書")},
                          {1, 1, QStringLiteral("廃棄図書")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.marker.toStdString());
        setFlag(3001, QStringLiteral("kintaiF"), c.kintaiF);
        setFlag(3001, QStringLiteral("haikiF"), c.haikiF);
        // With IsbnLength 12 the key is the first 12 characters of the stored ISBN, so
        // 9784000000011 becomes 978400000001. With 13 it is the whole ISBN.
        ws->dm->IsbnLength = 12;
        const std::optional<Desk::ReturnedBook> b = Desk::returnedBook(*ws->dm, QStringLiteral("3001"));
        ASSERT_TRUE(b);
        EXPECT_EQ(b->title, QStringLiteral("走れメロス"));
        EXPECT_EQ(b->callCode, QStringLiteral("913/ア"));
        // The HKN_ID 1 written by addBook comes back as the text "1".
        EXPECT_EQ(b->locationId, QStringLiteral("1"));
        EXPECT_EQ(b->isbnKey, QStringLiteral("978400000001"));
        EXPECT_EQ(b->marker, c.marker);
    }
    ws->dm->IsbnLength = 13;
    EXPECT_EQ(Desk::returnedBook(*ws->dm, QStringLiteral("3001"))->isbnKey, QStringLiteral("9784000000011"));
    // A BOOK_ID with no row gives an empty optional rather than a blank book.
    EXPECT_FALSE(Desk::returnedBook(*ws->dm, QStringLiteral("3999")));
}

TEST_F(DeskReads, StoragePlaceIsNamedOnlyWhenKnown)
{
    EXPECT_EQ(Desk::locationName(*ws->dm, QStringLiteral("1")), std::optional<QString>(QStringLiteral("第一書庫")));
    // An empty id and an id with no HKN row both give no name.
    EXPECT_FALSE(Desk::locationName(*ws->dm, QString()));
    EXPECT_FALSE(Desk::locationName(*ws->dm, QStringLiteral("9")));
}

TEST_F(DeskReads, CopyIsAwaitedByItsOwnOrItsTitlesReservations)
{
    const QString key = QStringLiteral("9784000000011");
    addBook(3001, QStringLiteral("走れメロス"), key);
    addBook(3002, QStringLiteral("走れメロス"), key);
    addBook(3003, QStringLiteral("雪国"));
    addBook(3004, QStringLiteral("坊っちゃん"));
    addReservation(3002, 1, QStringLiteral("100001"), key, QStringLiteral("2024-06-02 10:00:00"));
    // This reservation has an empty ISBN_ID, which checks that 3003, also without a key, is not
    // drawn into 3004's queue through the empty value.
    addReservation(3004, 1, QStringLiteral("100001"), QString(), QStringLiteral("2024-06-02 10:00:00"));
    EXPECT_TRUE(Desk::isAwaited(*ws->dm, 3002, key));
    EXPECT_TRUE(Desk::isAwaited(*ws->dm, 3001, key));       // the title's queue
    EXPECT_FALSE(Desk::isAwaited(*ws->dm, 3001, QString())); // without its key, only its own
    EXPECT_TRUE(Desk::isAwaited(*ws->dm, 3004, QString()));
    EXPECT_FALSE(Desk::isAwaited(*ws->dm, 3003, QString()));  // an empty key joins no queue
    EXPECT_FALSE(Desk::isAwaited(*ws->dm, -1, QString()));
}

TEST_F(DeskReads, OpenLoansListEarliestDueFirstAndOverdueOnesAreMarked)
{
    struct Loan {
        qint64 book;
        QString nameId, lent, due;
    };
    // There are two open loans of 100001, with 3001 inserted first but expected second because
    // 3002 is due earlier. The loan of 100002 must be filtered out, leaving 2 rows.
    const Loan loans[] = {{3001, QStringLiteral("100001"), QStringLiteral("2024-06-05"), QStringLiteral("2024-06-19")},
                          {3002, QStringLiteral("100001"), QStringLiteral("2024-05-01"), QStringLiteral("2024-05-15")},
                          {3003, QStringLiteral("100002"), QStringLiteral("2024-05-01"), QStringLiteral("2024-05-15")}};
    for (const Loan& l : loans) {
        addBook(l.book, QStringLiteral("本%1").arg(l.book));
        addLoan(l.book, l.nameId, QString(), l.lent, l.due);
    }
    std::unique_ptr<TDataSet> open = Desk::openLoansSet(*ws->dm);
    Desk::openLoansOf(*open, QStringLiteral("100001"));
    ASSERT_EQ(open->RecordCount(), 2);
    const int due = open->fieldIndex(QStringLiteral("henkyakuyotei"));
    const QDate today(2024, 6, 10);
    // dateText turns the stored 2024-05-15 into 2024/05/15.
    EXPECT_EQ(Desk::dateText(open->valueAt(0, due)), QStringLiteral("2024/05/15"));
    // The same today as the fixed clock, 2024-06-10, is passed in, so 05-15 is overdue and 06-19
    // is not.
    EXPECT_TRUE(Desk::isOverdue(open->valueAt(0, due), today));
    EXPECT_EQ(Desk::dateText(open->valueAt(1, due)), QStringLiteral("2024/06/19"));
    EXPECT_FALSE(Desk::isOverdue(open->valueAt(1, due), today));
    // Read to the end: another workstation may write at once.
    Sql::exec(db, QStringLiteral("PRAGMA busy_timeout = 50"));
    // With the data set still alive, a FileLock on the shared main database is expected to be
    // held. Reading to the end therefore leaves the file free for another workstation.
    FileLock other(dataFolder() + QStringLiteral("QuiraData.db3"));
    EXPECT_TRUE(other.held());
}

TEST_F(DeskReads, DatesAndOverdueReadStoredValues)
{
    const QDate today(2024, 6, 10);
    // A loan due today is not overdue; only a due date before today is.
    EXPECT_FALSE(Desk::isOverdue(QStringLiteral("2024-06-10"), today));
    EXPECT_TRUE(Desk::isOverdue(QStringLiteral("2024-06-09"), today));
    // Both a null and an empty stored date count as no date: never overdue, and shown as empty
    // text.
    for (const QVariant& none : {QVariant(), QVariant(QString())}) {
        EXPECT_FALSE(Desk::isOverdue(none, today));
        EXPECT_TRUE(Desk::dateText(none).isEmpty());
    }
}

TEST_F(DeskReads, ReadsAfterACommitTellTheFirstFailureOnceAndGoOn)
{
    int told = 0;
    QStringList ran;
    // The callback counts how often a failure is reported.
    Desk::ReadsAfterCommit reads([&] { ++told; });
    const auto failing = [&](const QString& name) {
        // name is copied into the inner lambda because failing's parameter is gone by the time the
        // returned read runs; ran and db are still taken by reference.
        return [&, name] {
            ran << name;
            // Selecting from a table that does not exist is the failing read.
            Sql::exec(db, QStringLiteral("SELECT * FROM no_such_table"));
        };
    };
    EXPECT_TRUE(reads.run([&] { ran << QStringLiteral("first"); }));
    EXPECT_EQ(told, 0);
    EXPECT_FALSE(reads.run(failing(QStringLiteral("second"))));
    // The second failure also returns false but is not reported: told stays at 1, and the fourth
    // read still runs afterwards.
    EXPECT_FALSE(reads.run(failing(QStringLiteral("third"))));
    EXPECT_TRUE(reads.run([&] { ran << QStringLiteral("fourth"); }));
    EXPECT_EQ(told, 1);
    EXPECT_EQ(ran, (QStringList{QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third"),
                                QStringLiteral("fourth")}));
}

} // namespace

// The batch look-up against a local fixture server and a real database:
// provisional rows with an ISBN are completed, the others left alone, and
// a row that cannot be written ends the run with the look-ups' state put back.
#include "catalogue/BulkLookup.h"

#include "data/LookupFixture.h"
#include "platform/DataSet.h"

namespace {

class BulkLookupTest : public lookuptest::LookupTest {
protected:
    void SetUp() override
    {
        LookupTest::SetUp();
        serve(QStringLiteral("/services/api/BooksBook/Search/20170404"), QStringLiteral("rakuten_hit.json"),
              "application/json");
        // Two provisional rows, one without ISBN, and one row only read.
        Sql::exec(db(), QStringLiteral("INSERT INTO Book2 (BOOK2_ID, ISBN2, yobi2) VALUES (100, '9784101010014', 1), "
                                       "(101, NULL, 1), (102, '9784101010014', NULL)"));
    }
    // Runs the look-up from 楽天book; how often it reported a failure.
    int lookUp()
    {
        int failures = 0;
        BulkLookup::lookUpProvisional(dm(), 1, [this, &failures] {
            ++failures;
            silentAtFailure = dm().SilentLookup == 1;
        });
        return failures;
    }
    void expectPutBack()
    {
        EXPECT_EQ(dm().SilentLookup, 0);
        EXPECT_FALSE(dm().Book2->Active());
        EXPECT_TRUE(dm().Book2->filter().isEmpty());
    }
    bool silentAtFailure = false;
};

TEST_F(BulkLookupTest, ProvisionalRowsWithIsbnAreCompletedSilently)
{
    EXPECT_EQ(lookUp(), 0);
    EXPECT_EQ(dialogs.count(), 0) << dialogs.texts().join(u'|').toStdString();
    EXPECT_FALSE(stored(QStringLiteral("syomei2"), 100, QStringLiteral("Book2")).toString().isEmpty());
    EXPECT_EQ(stored(QStringLiteral("kakaku"), 100, QStringLiteral("Book2")).toDouble(), 1650.0);
    EXPECT_TRUE(stored(QStringLiteral("syomei2"), 101, QStringLiteral("Book2")).isNull());
    EXPECT_TRUE(stored(QStringLiteral("syomei2"), 102, QStringLiteral("Book2")).isNull());   // read only
    expectPutBack();
}

TEST_F(BulkLookupTest, ARowThatCannotBeWrittenEndsTheRun)
{
    Sql::exec(db(), QStringLiteral(
        "CREATE TRIGGER keepBook2 BEFORE UPDATE ON Book2 BEGIN SELECT RAISE(ABORT, 'busy'); END"));
    EXPECT_EQ(lookUp(), 1);
    EXPECT_TRUE(silentAtFailure) << "reported while the run still stands";
    EXPECT_EQ(dialogs.count(), 0) << dialogs.texts().join(u'|').toStdString();
    EXPECT_TRUE(stored(QStringLiteral("syomei2"), 100, QStringLiteral("Book2")).isNull());
    expectPutBack();
}

} // namespace

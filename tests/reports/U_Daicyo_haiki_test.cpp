/*
 * Tests the discarded-books report window against a ledger of five books, each test picking an
 * output in the window's button group and then calling Button1Click. SetUp adds the books, opens
 * the window with FormShow and only then sets the period, so every test starts from 2024-05-01 to
 * 2024-05-31. A preview run needs expectPreview before Button1Click. One test checks the preview,
 * one checks that no choice does nothing, one checks the CSV export with its overwrite question
 * and cancel, and one checks that the period survives a reopening.
 */
#include "reports/U_Daicyo_haiki.h"

#include "LedgerDb.h"
#include "app/FeatureWindows.h"
#include "data/MySQLite.h"
#include "platform/Text.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDateEdit>
#include <QFile>

namespace {

class DiscardedBooks : public LedgerDb {
protected:
    void SetUp() override
    {
        LedgerDb::SetUp();
        // Only books with a discard date inside the period are listed: book 1 (2024-05-20) and
        // book 5 (2024-05-31 16:00) are in, and book 4 (2023-03-31) is out.
        addBooks({
            // Registered long before, discarded in the period: listed.
            {1, "2010-04-01", "古い辞典", 800, 1, 1, 1, 1, "2024-05-20"},
            {2, "2024-05-01", "新しい本", 900, 1, 1, 1, 0},
            // Discarded without a date: never listed.
            {3, "2024-05-01", "日付なしの廃棄", 900, 1, 1, 1, 1},
            {4, "2020-01-01", "昔の廃棄", 900, 2, 2, 1, 1, "2023-03-31 12:00:00"},
            {5, "2020-01-01", "期末の廃棄", QVariant(), QVariant(), QVariant(), QVariant(), 1, "2024-05-31 16:00:00"},
        });
        // The dates are set after FormShow so that values loaded on showing do not replace them.
        m_window = std::make_unique<TDaicyo_haiki>(*m_dm);
        m_window->FormShow();
        m_window->dateFrom()->setDate(QDate(2024, 5, 1));
        m_window->dateTo()->setDate(QDate(2024, 5, 31));
    }
    void TearDown() override
    {
        m_window.reset();
        LedgerDb::TearDown();
    }

    std::unique_ptr<TDaicyo_haiki> m_window;
};

TEST_F(DiscardedBooks, PreviewSelectsByTheDiscardDate)
{
    EXPECT_TRUE(FeatureWindows::has(QStringLiteral("廃棄図書台帳")));
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("廃棄図書の印刷"));
    // Button 0 selects the preview; expectPreview must be called before the click that shows it.
    m_window->output()->button(0)->click();
    Shown* shown = expectPreview();
    m_window->Button1Click();
    EXPECT_EQ(shown->title(), QStringLiteral("廃 棄 図 書 一 覧"));
    EXPECT_TRUE(shown->texts.first().contains(QStringLiteral("期間 2024/05/01 ～　2024/05/31 ")));
    // Book 5's discard time of 16:00 on the last day still counts, so the end date covers the
    // whole day.
    EXPECT_EQ(shown->bookIds(), (QStringList{"1", "5"}));
    EXPECT_TRUE(shown->all().contains(QStringLiteral("\n2024/05/20")));
    EXPECT_TRUE(shown->all().contains(QStringLiteral("\n2024/05/31")));
    EXPECT_TRUE(shown->all().contains(QStringLiteral("合計2冊")));
}

TEST_F(DiscardedBooks, NothingChosenDoesNothing)
{
    // A checkedId of -1 means no output is chosen, and the click then opens no dialog and leaves
    // none pending.
    EXPECT_EQ(m_window->output()->checkedId(), -1);
    m_window->Button1Click();
    EXPECT_EQ(m_dialogs.count(), 0);
    EXPECT_EQ(m_dialogs.pending(), 0);
}

TEST_F(DiscardedBooks, CsvHasEveryColumnWithTheRepeatedMasterKeysRenamed)
{
    // Button 1 selects CSV output, and the chosen name gets the ".CSV" suffix.
    m_window->output()->button(1)->click();
    const QString file = m_db->root() + QStringLiteral("haiki");
    m_dialogs.fileName(file);
    m_window->Button1Click();
    QFile f(file + QStringLiteral(".CSV"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QList<QStringList> lines = MySQLite::csvRecords(Text::decode(bytes));
    // One header line and two records, for books 1 and 5.
    ASSERT_EQ(lines.size(), 3);
    const QStringList& header = lines[0];
    EXPECT_EQ(header.first(), QStringLiteral("BOOK_ID"));
    // The columns after "count" are the joined masters, each repeated key column renamed with a
    // "_1" suffix.
    const QStringList tail = header.mid(header.indexOf(QStringLiteral("count")) + 1);
    EXPECT_EQ(tail, (QStringList{"NDC_ID_1", "NDC", "HKN_ID_1", "HKN", "ZAIGEN_ID_1", "ZAIGEN", "UKEIRE_ID_1", "UKEIRE"}));
    EXPECT_EQ(lines[1].first(), QStringLiteral("1"));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("古い辞典")));
    EXPECT_EQ(lines[2].first(), QStringLiteral("5"));
    EXPECT_EQ(lines[1].value(header.indexOf(QStringLiteral("HKN"))), QStringLiteral("図書室"));

    // An existing file is replaced only after the question.
    f.close();
    // Moving book 4 into the period means any rewrite would change the file, so equal bytes prove
    // that answering No wrote nothing.
    Sql::exec(m_db->db(), QStringLiteral("UPDATE Book SET haiki_date='2024-05-02' WHERE BOOK_ID=4"));
    m_dialogs.fileName(f.fileName()).answer(Dialogs::Answer::No);
    m_window->Button1Click();
    EXPECT_EQ(m_dialogs.last().text, QStringLiteral("同名のファイルがあります。上書をしてもよいですか？"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), bytes);
    f.close();

    // Cancelling the file dialog writes nothing.
    QFile::remove(f.fileName());
    m_dialogs.fileName(QString());
    m_window->Button1Click();
    EXPECT_FALSE(QFile::exists(f.fileName()));
}

TEST_F(DiscardedBooks, PeriodIsRememberedInItsRow)
{
    // The period is saved when the window closes and loaded again by FormShow, while the output
    // choice comes back unchosen.
    m_window->reject();
    m_window = std::make_unique<TDaicyo_haiki>(*m_dm);
    m_window->FormShow();
    EXPECT_EQ(m_window->dateFrom()->date(), QDate(2024, 5, 1));
    EXPECT_EQ(m_window->dateTo()->date(), QDate(2024, 5, 31));
    EXPECT_EQ(m_window->output()->checkedId(), -1);
}

} // namespace

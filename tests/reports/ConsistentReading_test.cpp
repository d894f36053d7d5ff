// Long documents read in slices while another workstation commits between
// two of them: a pupil renumbered during the title ranking and the personal
// record, a book reclassified during the NDC ledger. Each loan and book is
// still counted once (the reading starts over), or the preview says that the
// library kept changing.
#include "LoanDb.h"
#include "app/FeatureWindows.h"
#include "platform/SliceReading.h"
#include "platform/report/Report.h"
#include "reports/LedgerWindow.h"
#include "reports/LendingRanking.h"
#include "reports/U_Syukei06.h"
#include "support/FileLock.h"
#include "support/OwnConnection.h"

#include <QCoreApplication>
#include <QDateEdit>
#include <QPushButton>
#include <optional>
#include <QLineEdit>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

namespace {

// Another workstation's commit of one statement; empty when it committed.
QString otherCommits(const QString& file, const QString& sql)
{
    QString failure;
    withOwnConnection(file, QStringLiteral("other-workstation"), [&](QSqlDatabase& db) {
        QSqlQuery q(db);
        if (!db.isOpen() || !q.exec(sql)) failure = db.isOpen() ? q.lastError().text() : db.lastError().text();
    }, QStringLiteral("QSQLITE_BUSY_TIMEOUT=500"));
    return failure;
}

class ConsistentReading : public LoanDb {
protected:
    void SetUp() override
    {
        LoanDb::SetUp();
        addBorrowers({{"N1", "10101", "山田"}, {"N2", "10130", "佐藤"}, {"N3", "20105", "鈴木"}});
        addTitledBooks({{1, "銀河鉄道の夜", "913ミ"}, {2, "星の王子さま", "953サ"}, {3, "坊っちゃん", "913ナ"}});
        QList<Loan> loans{{1, "N1", "2024-04-15"}, {2, "N1", "2024-05-01"}, {1, "N3", "2024-06-01"}};
        // Enough loans of the second pupil that the record is read in several slices.
        static QList<QByteArray> days;
        for (int i = 0; i < 300; ++i) days << QDate(2024, 4, 1).addDays(i).toString(Qt::ISODate).toLatin1();
        for (int i = 0; i < 300; ++i) loans.append({3, "N2", days[i].constData()});
        addLoans(loans);
        Sql::exec(m_db->db(), QStringLiteral("CREATE TABLE Other (n INTEGER)"));
        m_file = m_db->db().databaseName();
    }
    void TearDown() override
    {
        SliceReading::setSliceRows(0);
        SliceReading::setBetweenSlices(nullptr);
        report::Report::setPace({});
        LoanDb::TearDown();
    }
    // Kept as text: another workstation's commits come from whichever
    // thread reads, and a connection belongs to the thread that opened it.
    QString file() const { return m_file; }
    QString m_file;

    // The personal record of every pupil over the school year, ready to run.
    std::unique_ptr<TSyukei06> personalRecord()
    {
        auto w = open<TSyukei06>("利用者貸出記録");
        w->FormActivate();
        w->userFrom()->setText(QStringLiteral("10101"));
        w->userTo()->setText(QStringLiteral("29999"));
        w->dateFrom()->setDate(QDate(2024, 4, 1));
        w->dateTo()->setDate(QDate(2025, 3, 31));
        return w;
    }

    // The next preview: `whileShown` runs once its first page is there, then
    // the rest is laid out; the texts and the notice of the whole document.
    struct Finished {
        Shown shown;
        QString notice;
        bool wasShownEarly = false;
    };
    std::shared_ptr<Finished> expectPreviewWhile(std::function<void()> whileShown)
    {
        auto out = std::make_shared<Finished>();
        m_dialogs.onExec([out, whileShown](QDialog* d) {
            auto* preview = qobject_cast<report::ReportPreview*>(d);
            EXPECT_TRUE(preview);
            if (!preview) return 0;
            out->wasShownEarly = !preview->complete();
            whileShown();
            for (int i = 0; i < 100000 && !preview->complete(); ++i) QCoreApplication::processEvents();
            EXPECT_TRUE(preview->complete());
            const report::Document& doc = preview->document();
            out->shown.pages = doc.pageCount();
            for (int i = 0; i < doc.pageCount(); ++i) out->shown.texts << doc.texts(i);
            out->notice = preview->notice();
            return 0;
        });
        return out;
    }

    // The title ranking's rows as "count|title|call number|borrowers".
    QStringList ranking(bool withBorrowers)
    {
        auto table = Lending::titleRanking(*m_dm, wholeYear(), 1, withBorrowers);
        QStringList rows;
        for (bool ok = table->first(); ok; ok = table->next())
            rows << QStringList{table->value(0).toString(), table->value(1).toString(), table->value(2).toString(),
                                table->value(3).toString()}.join(u'|');
        return rows;
    }
    QStringList statementRanking()
    {
        QSqlQuery q = Sql::execNamed(m_db->db(), Lending::titleRankingSql(), Lending::rankingParams(wholeYear(), 1));
        QStringList rows;
        while (q.next()) rows << q.value(0).toString() + u'|' + q.value(1).toString() + u'|' + q.value(2).toString();
        return rows;
    }
    static Lending::Filter wholeYear()
    {
        return {QDate(2024, 4, 1), QDate(2025, 3, 31), QStringLiteral("00000"), QStringLiteral("99999")};
    }
};

} // namespace

// The pupil 10101 becomes 29999 after the first borrowers' loans are read:
// read on, that pupil's loans would come again at the end.
TEST_F(ConsistentReading, TitleRankingCountsEachLoanOnceWhenAPupilIsRenumberedBetweenSlices)
{
    SliceReading::setSliceRows(1);
    int between = 0;
    SliceReading::setBetweenSlices([&] {
        if (++between == 1) {
            EXPECT_EQ(otherCommits(file(), QStringLiteral("UPDATE Name SET seito_No = '29999' WHERE NAME_ID = 'N1'")), QString());
        }
    });
    QStringList rows;
    for (const QString& row : ranking(true)) rows << row.section(u'|', 0, 2);
    EXPECT_GE(between, 2) << "read in several slices";
    EXPECT_EQ(rows, statementRanking());
    EXPECT_EQ(rows, (QStringList{"300|坊っちゃん|913ナ", "2|銀河鉄道の夜|913ミ", "1|星の王子さま|953サ"}));

    // With the borrowers: each loan's line once, the pupil under the new number.
    between = 0;
    const QStringList named = ranking(true);
    ASSERT_EQ(named.size(), 3);
    EXPECT_EQ(named[1].section(u'|', 3), QStringLiteral("29999 山田　　20105 鈴木"));
    EXPECT_EQ(named[2].section(u'|', 3), QStringLiteral("29999 山田"));
}

// A library that changes between every two slices: the ranking is counted
// again a few times, then shown with the notice.
TEST_F(ConsistentReading, TitleRankingOfALibraryThatKeepsChangingSaysSo)
{
    SliceReading::setSliceRows(1);
    SliceReading::setBetweenSlices([&] { EXPECT_EQ(otherCommits(file(), QStringLiteral("INSERT INTO Other VALUES (1)")), QString()); });
    report::Report r;
    Lending::buildTitleReport(r, false);
    r.setData(Lending::titleRanking(*m_dm, wholeYear(), 1, false));
    const auto doc = r.prepare();
    EXPECT_TRUE(doc->notice().startsWith(QStringLiteral("作成中に他の場所でデータが変更されました。")));

    // Quiet again: no notice.
    SliceReading::setBetweenSlices(nullptr);
    report::Report again;
    Lending::buildTitleReport(again, false);
    again.setData(Lending::titleRanking(*m_dm, wholeYear(), 1, false));
    EXPECT_EQ(again.prepare()->notice(), QString());
}

// The personal record shows the first pupil's page, then 10101 becomes 29999:
// laid out again, the pupil has one page group, under the new number.
TEST_F(ConsistentReading, PersonalRecordPrintsAPupilRenumberedWhileShownOnce)
{
    report::Report::setPace({0, 0, 1});
    SliceReading::setSliceRows(20);
    auto w = personalRecord();
    auto done = expectPreviewWhile([&] {
        EXPECT_EQ(otherCommits(file(), QStringLiteral("UPDATE Name SET seito_No = '29999' WHERE NAME_ID = 'N1'")), QString());
    });
    w->Button1Click();
    EXPECT_TRUE(done->wasShownEarly);
    EXPECT_EQ(done->notice, QString());
    EXPECT_EQ(done->shown.count(QStringLiteral("10101　山田")), 0);
    EXPECT_EQ(done->shown.count(QStringLiteral("29999　山田")), 1);
    EXPECT_EQ(done->shown.count(QStringLiteral("20105　鈴木")), 1);
    EXPECT_EQ(done->shown.count(QStringLiteral("10130　佐藤")), 1);
    // The last pupil's group ends with its two loans.
    const QStringList& last = done->shown.texts.last();
    EXPECT_TRUE(last.contains(QStringLiteral("29999　山田")));
    EXPECT_TRUE(last.contains(QStringLiteral("2")));
    EXPECT_FALSE(m_dialogs.failed()) << m_dialogs.problems().join(u'\n').toStdString();
}

// A library that changes at every step of the preview: the record is
// finished with the notice above its pages.
TEST_F(ConsistentReading, PersonalRecordOfALibraryThatKeepsChangingSaysSoOnThePreview)
{
    report::Report::setPace({0, 0, 1});
    SliceReading::setSliceRows(20);
    SliceReading::setBetweenSlices([&] { EXPECT_EQ(otherCommits(file(), QStringLiteral("INSERT INTO Other VALUES (1)")), QString()); });
    auto w = personalRecord();
    auto done = expectPreviewWhile([] {});
    w->Button1Click();
    EXPECT_TRUE(done->notice.startsWith(QStringLiteral("作成中に他の場所でデータが変更されました。"))) << done->notice.toStdString();
    EXPECT_EQ(done->shown.count(QStringLiteral("10130　佐藤")), 1);
}

// The NDC ledger shows its first page, then book 1 moves from class 100 to
// 900: laid out again, it is listed once and the grand total counts it once.
TEST_F(ConsistentReading, NdcLedgerListsABookReclassifiedWhileShownOnce)
{
    {
        Sql::Transaction tx(m_db->db());
        Sql::exec(m_db->db(), QStringLiteral("DELETE FROM NDC"));
        Sql::exec(m_db->db(), QStringLiteral("INSERT INTO NDC VALUES (100, '哲学')"));
        Sql::exec(m_db->db(), QStringLiteral("INSERT INTO NDC VALUES (900, '文学')"));
        Sql::exec(m_db->db(), QStringLiteral("UPDATE Book SET NDC_ID = 100, tourokubi = '2024-04-01' WHERE BOOK_ID = 1"));
        for (int b = 100; b < 400; ++b)
            Sql::exec(m_db->db(), QStringLiteral("INSERT INTO Book (BOOK_ID, tourokubi, syomei1, NDC_ID) VALUES (?, '2024-04-02', ?, 100)"),
                      {b, QStringLiteral("本%1").arg(b)});
        tx.commit();
    }
    report::Report::setPace({0, 0, 1});
    SliceReading::setSliceRows(20);
    const FeatureWindows::Factory make = FeatureWindows::find(QStringLiteral("ＮＤＣ別台帳"));
    ASSERT_TRUE(make);
    std::unique_ptr<LedgerWindow> w(qobject_cast<LedgerWindow*>(make(*m_dm, nullptr)));
    ASSERT_TRUE(w);
    w->FormShow();
    w->numberFrom()->clear();
    w->numberTo()->clear();
    QTest::keyClicks(w->numberFrom(), QStringLiteral("1"));
    QTest::keyClicks(w->numberTo(), QStringLiteral("9999999"));
    w->codeFrom()->clear();
    w->codeTo()->clear();
    QTest::keyClicks(w->codeFrom(), QStringLiteral("0"));
    QTest::keyClicks(w->codeTo(), QStringLiteral("999"));
    auto done = expectPreviewWhile([&] {
        EXPECT_EQ(otherCommits(file(), QStringLiteral("UPDATE Book SET NDC_ID = 900 WHERE BOOK_ID = 1")), QString());
    });
    w->Button1Click();
    EXPECT_TRUE(done->wasShownEarly);
    EXPECT_EQ(done->notice, QString());
    const QStringList ids = done->shown.bookIds();
    EXPECT_EQ(ids.count(QStringLiteral("1")), 1);
    EXPECT_EQ(ids.size(), 300 + 1);
    EXPECT_EQ(ids.last(), QStringLiteral("1")) << "under its new class";
    EXPECT_TRUE(done->shown.all().contains(QStringLiteral("総合計301冊"))) << done->shown.all().right(200).toStdString();
    EXPECT_FALSE(m_dialogs.failed()) << m_dialogs.problems().join(u'\n').toStdString();
}

namespace {

// Another workstation's long write holds the file while a ledger is read:
// the connections give up after a short wait here, so that the reading
// fails between two slices as it does after the real time-out.
class CutShortReading : public ConsistentReading {
protected:
    void SetUp() override
    {
        m_savedTimeout = TDM::busyTimeout();
        TDM::setBusyTimeout(100);
        ConsistentReading::SetUp();
    }
    void TearDown() override
    {
        ConsistentReading::TearDown();
        TDM::setBusyTimeout(m_savedTimeout);
    }
    int m_savedTimeout = 0;
};

} // namespace

// Three hundred books in class 100; the file is locked after a few slices:
// the preview says the ledger is only a part, prints no grand total of the
// books read as if they were all, and offers no printing or export.
TEST_F(CutShortReading, ALedgerCutShortByAnotherWorkstationsLockSaysSoAndIsNotOfferedAsWhole)
{
    {
        Sql::Transaction tx(m_db->db());
        Sql::exec(m_db->db(), QStringLiteral("DELETE FROM NDC"));
        Sql::exec(m_db->db(), QStringLiteral("INSERT INTO NDC VALUES (100, '哲学')"));
        Sql::exec(m_db->db(), QStringLiteral("DELETE FROM Book"));
        for (int b = 1; b <= 300; ++b)
            Sql::exec(m_db->db(), QStringLiteral("INSERT INTO Book (BOOK_ID, tourokubi, syomei1, NDC_ID) VALUES (?, '2024-04-02', ?, 100)"),
                      {b, QStringLiteral("本%1").arg(b)});
        tx.commit();
    }
    report::Report::setPace({0, 0, 1});
    SliceReading::setSliceRows(20);
    std::optional<FileLock> lock;
    int between = 0;
    SliceReading::setBetweenSlices([&] {
        if (++between == 3) lock.emplace(file());
    });
    const FeatureWindows::Factory make = FeatureWindows::find(QStringLiteral("ＮＤＣ別台帳"));
    ASSERT_TRUE(make);
    std::unique_ptr<LedgerWindow> w(qobject_cast<LedgerWindow*>(make(*m_dm, nullptr)));
    ASSERT_TRUE(w);
    w->FormShow();
    w->numberFrom()->clear();
    w->numberTo()->clear();
    QTest::keyClicks(w->numberFrom(), QStringLiteral("1"));
    QTest::keyClicks(w->numberTo(), QStringLiteral("9999999"));
    w->codeFrom()->clear();
    w->codeTo()->clear();
    QTest::keyClicks(w->codeFrom(), QStringLiteral("0"));
    QTest::keyClicks(w->codeTo(), QStringLiteral("999"));

    struct Seen {
        bool complete = false;
        QString notice;
        QString all;
        QStringList ids;
        bool printable = true;
        bool exported = true;
    };
    Seen seen;
    m_dialogs.onExec([&seen](QDialog* d) {
        auto* preview = qobject_cast<report::ReportPreview*>(d);
        EXPECT_TRUE(preview);
        if (!preview) return 0;
        for (int i = 0; i < 100000 && !preview->complete(); ++i) QCoreApplication::processEvents();
        seen.complete = preview->complete();
        seen.notice = preview->notice();
        Shown shown;
        const report::Document& doc = preview->document();
        for (int p = 0; p < doc.pageCount(); ++p) shown.texts << doc.texts(p);
        seen.all = shown.all();
        seen.ids = shown.bookIds();
        const auto* print = preview->findChild<QPushButton*>(QStringLiteral("print"));
        const auto* pdf = preview->findChild<QPushButton*>(QStringLiteral("exportPdf"));
        seen.printable = print->isEnabled() || pdf->isEnabled();
        // Asked all the same (a key, a script): refused with the notice.
        seen.exported = preview->exportPdf();
        return 0;
    });
    w->Button1Click();
    lock.reset();
    QCoreApplication::processEvents();

    EXPECT_TRUE(seen.complete);
    EXPECT_GE(between, 3);
    EXPECT_TRUE(seen.notice.contains(QStringLiteral("データを最後まで読み込めなかったため、この帳票は途中までです。")))
        << seen.notice.toStdString();
    // Only the books read, and no total that would count them as the whole.
    EXPECT_GT(seen.ids.size(), 0);
    EXPECT_LT(seen.ids.size(), 300);
    EXPECT_FALSE(seen.all.contains(QStringLiteral("総合計"))) << seen.all.right(200).toStdString();
    EXPECT_FALSE(seen.all.contains(QStringLiteral("合計%1冊").arg(seen.ids.size())));
    EXPECT_FALSE(seen.printable);
    EXPECT_FALSE(seen.exported);
    // The lock was reported, and the refused export said why.
    EXPECT_GE(m_dialogs.count(), 2);
    EXPECT_TRUE(m_dialogs.texts().join(u'\n').contains(QStringLiteral("この帳票は途中までです")));
    EXPECT_FALSE(m_dialogs.failed()) << m_dialogs.problems().join(u'\n').toStdString();

    // Free again: the same ledger is whole.
    SliceReading::setBetweenSlices(nullptr);
    auto done = expectPreviewWhile([] {});
    w->Button1Click();
    EXPECT_EQ(done->notice, QString());
    EXPECT_EQ(done->shown.bookIds().size(), 300);
    EXPECT_TRUE(done->shown.all().contains(QStringLiteral("総合計300冊")));
}

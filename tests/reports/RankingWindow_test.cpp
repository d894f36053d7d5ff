#include "reports/RankingWindow.h"

#include "LoanDb.h"
#include "app/FeatureWindows.h"
#include "circulation/Overdue.h"
#include "reports/ClassLoans.h"
#include "platform/report/MemoryTable.h"
#include "platform/report/KeyedRowSource.h"
#include "reports/LendingRanking.h"
#include "reports/U_Syukei01.h"
#include "reports/U_Syukei02.h"
#include "reports/U_Syukei06.h"
#include "reports/U_Syukei08.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QRegularExpression>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <tuple>

namespace {

const QString kGinga = QStringLiteral("銀河鉄道の夜");

class LoanStats : public LoanDb {
protected:
    void SetUp() override
    {
        LoanDb::SetUp();
        addBorrowers({{"N1", "10101", "山田"}, {"N2", "10130", "佐藤"}, {"N3", "20105", "鈴木"},
                      {"N4", "A0001", "英字"}, {"N5", "", "空番"}});
        addTitledBooks({{1, "銀河鉄道の夜", "913ミ"}, {2, "銀河鉄道の夜", "913ミ"}, {3, "銀河鉄道の夜", "F ミ"},
                        {4, "星の王子さま", "953サ"}});
        addLoans({
            {1, "N1", "2024-04-15"}, {2, "N2", "2024-05-01"}, {1, "N3", "2024-06-01"}, {3, "N1", "2024-06-02"},
            {4, "N2", "2024-06-03"}, {4, "N2", "2024-06-04"},
            {99, "N1", "2024-06-05"},                  // the book is gone
            {4, "N4", "2024-06-06"},                   // a user number that is no number
            {4, "N5", "2024-06-06"},                   // an empty user number
            {4, "N9", "2024-06-06"},                   // the borrower is gone
            {1, "N1", "2024-03-31"},                   // before the period
            {1, "N1", "2025-03-31 10:00:00"},          // the last day, with a time
        });
    }

    static void setPeriod(QDateEdit* from, QDateEdit* to)
    {
        from->setDate(QDate(2024, 4, 1));
        to->setDate(QDate(2025, 3, 31));
    }

    Lending::Filter wholeYear() const { return {QDate(2024, 4, 1), QDate(2025, 3, 31), QStringLiteral("00000"), QStringLiteral("99999")}; }

    // Rows of the title ranking as "count|title|call number|borrowers".
    QStringList ranking(int minimum, bool withBorrowers, const Lending::Filter& f)
    {
        auto table = Lending::titleRanking(*m_dm, f, minimum, withBorrowers);
        QStringList rows;
        for (bool ok = table->first(); ok; ok = table->next())
            rows << QStringList{table->value(0).toString(), table->value(1).toString(), table->value(2).toString(),
                                table->value(3).toString()}.join(u'|');
        return rows;
    }
};

TEST_F(LoanStats, TitleRankingCountsPerTitleAndCallNumber)
{
    const QString five = QStringLiteral("10101 山田　　10130 佐藤　　20105 鈴木　　10101 山田　　10101 山田");
    const QStringList rows = ranking(1, true, wholeYear());
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0], QStringLiteral("4|銀河鉄道の夜|913ミ|") + five);
    EXPECT_EQ(rows[1], QStringLiteral("2|星の王子さま|953サ|10130 佐藤　　10130 佐藤"));
    // The second call number lists every borrower of the title; the lost book none.
    EXPECT_TRUE(rows.mid(2).contains(QStringLiteral("1|銀河鉄道の夜|F ミ|") + five));
    EXPECT_TRUE(rows.mid(2).contains(QStringLiteral("1|||")));

    // A call number under the minimum still lends its borrowers to the title's lines.
    EXPECT_EQ(ranking(2, true, wholeYear()).value(0), QStringLiteral("4|銀河鉄道の夜|913ミ|") + five);

    struct Case { int minimum; qsizetype rows; };
    for (Case c : {Case{4, 1}, Case{5, 0}, Case{2, 2}, Case{-3, 4}}) EXPECT_EQ(ranking(c.minimum, false, wholeYear()).size(), c.rows) << c.minimum;
    // The transaction of the run is closed again.
    EXPECT_TRUE(m_dm->mainDb().transaction());
    m_dm->mainDb().rollback();
}

TEST_F(LoanStats, BorrowerLinesHoldFiveNamesEach)
{
    addLoans({{2, "N3", "2024-07-01"}, {2, "N3", "2024-07-02"}});
    const QStringList rows = ranking(1, true, wholeYear());
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(rows[0], QStringLiteral("6|銀河鉄道の夜|913ミ|10101 山田　　10130 佐藤　　20105 鈴木　　10101 山田　　10101 山田\n"
                                      "20105 鈴木　　20105 鈴木"));
}

TEST_F(LoanStats, EveryTitleOfALongRankingListsItsBorrowersInRegisterOrder)
{
    // Forty titles of two books each, lent crosswise: the first titles are
    // read one by one, the rest in one pass; all read alike.
    Sql::Transaction tx(m_dm->mainDb());
    for (int i = 0; i < 40; ++i) {
        const QString title = QStringLiteral("本%1").arg(i);
        for (int b = 0; b < 2; ++b)
            Sql::exec(m_dm->mainDb(), QStringLiteral("INSERT INTO Book (BOOK_ID, syomei2, seikyu) VALUES (?,?,?)"),
                      {100 + 2 * i + b, title, QStringLiteral("9%1").arg(b)});
        for (const auto& [book, borrower, day] : {std::tuple{101, "N3", "2024-06-01"}, {100, "N1", "2024-05-02"},
                                                  {101, "N2", "2024-04-20"}, {100, "N4", "2024-04-21"}})
            Sql::exec(m_dm->mainDb(), QStringLiteral("INSERT INTO kashibo (BOOK_ID, NAME_ID, kashidashibi) VALUES (?,?,?)"),
                      {book + 2 * i, QString::fromUtf8(borrower), QString::fromUtf8(day)});
    }
    tx.commit();
    const Lending::Filter f = wholeYear();
    auto table = Lending::titleRanking(*m_dm, f, 2, true);
    int rows = 0;
    for (bool ok = table->first(); ok; ok = table->next()) {
        if (!table->value(1).toString().startsWith(u'本')) continue;
        ++rows;
        EXPECT_EQ(table->value(0).toInt(), 2);
        EXPECT_EQ(table->value(3).toString(), QStringLiteral("20105 鈴木　　10101 山田　　10130 佐藤")) << table->value(1).toString().toStdString();
    }
    EXPECT_EQ(rows, 40);   // the call numbers with one loan are under the minimum
    // Every title read, the transaction is over while the rows are still there.
    EXPECT_TRUE(m_dm->mainDb().transaction());
    m_dm->mainDb().rollback();
}

TEST_F(LoanStats, UserRangeIsComparedAsText)
{
    Lending::Filter f = wholeYear();
    f.userFrom = QStringLiteral("10101");
    f.userTo = QStringLiteral("10199");
    const QStringList rows = ranking(1, false, f);
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows.mid(0, 2), (QStringList{"3|銀河鉄道の夜|913ミ|", "2|星の王子さま|953サ|"}));
    EXPECT_TRUE(rows.contains(QStringLiteral("1|銀河鉄道の夜|F ミ|")) && rows.contains(QStringLiteral("1|||")));
    f.userFrom = f.userTo = QString();   // "あり" with empty edits: only empty user numbers
    EXPECT_EQ(lines(ranking(1, false, f)), "1|星の王子さま|953サ|");
}

TEST_F(LoanStats, TitleWindowPrintsTheRankingAndRemembersItsInputs)
{
    auto w = open<Tsyukei01>("図書貸出ﾗﾝｷﾝｸﾞ");
    w->FormShow();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("貸出ランキング集計"));
    EXPECT_EQ(w->minimum()->value(), 1);
    EXPECT_FALSE(w->rangePanel()->isVisibleTo(w.get()));
    setPeriod(w->dateFrom(), w->dateTo());
    w->minimum()->setValue(2);
    w->names()->button(1)->click();
    Shown* shown = expectPreview();
    w->Button1Click();
    EXPECT_EQ(shown->title(), QStringLiteral("貸出図書ランキング（書名別）"));
    const QString all = shown->all();
    for (const char* t : {"みどり小学校", "期間 2024/04/01 ～　2025/03/31 ", "生徒番号 00000 ～　99999 ", "貸出数", "請求記号",
                          "書　　名", "913ミ", " 銀河鉄道の夜", "953サ", " 星の王子さま", "10130 佐藤　　10130 佐藤"})
        EXPECT_TRUE(all.contains(QString::fromUtf8(t))) << t;
    EXPECT_FALSE(all.contains(QStringLiteral("F ミ")));
    EXPECT_TRUE(w->runButton()->isEnabled());

    w->rangeChoice()->button(1)->click();
    EXPECT_TRUE(w->rangePanel()->isVisibleTo(w.get()));
    w->userFrom()->setText(QStringLiteral("10101"));
    w->userTo()->setText(QStringLiteral("10199"));
    w->reject();
    EXPECT_EQ(registValue(21, QStringLiteral("P1")).toInt(), 2);
    EXPECT_EQ(registValue(21, QStringLiteral("P3")).toInt(), 1);
    EXPECT_EQ(registValue(21, QStringLiteral("P4")).toInt(), 1);
    EXPECT_EQ(registValue(21, QStringLiteral("S2")).toString(), QStringLiteral("10199"));

    auto again = open<Tsyukei01>("図書貸出ﾗﾝｷﾝｸﾞ");
    again->FormShow();
    EXPECT_EQ(again->minimum()->value(), 2);
    EXPECT_EQ(again->names()->checkedId(), 1);
    EXPECT_EQ(again->rangeChoice()->checkedId(), 1);
    EXPECT_TRUE(again->rangePanel()->isVisibleTo(again.get()));
    EXPECT_EQ(again->dateTo()->date(), QDate(2025, 3, 31));
    shown = expectPreview();
    again->Button1Click();
    EXPECT_TRUE(shown->all().contains(QStringLiteral("生徒番号 10101 ～　10199 ")));
    EXPECT_FALSE(m_dialogs.failed());
}

TEST_F(LoanStats, BorrowerRankingInThreeColumns)
{
    auto w = open<Tsyukei02>("利用者貸出ﾗﾝｷﾝｸﾞ");
    w->FormShow();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("利用者貸出ランキング集計"));
    EXPECT_EQ(w->names(), nullptr);
    setPeriod(w->dateFrom(), w->dateTo());
    Shown* shown = expectPreview();
    w->Button1Click();
    EXPECT_EQ(shown->title(), QStringLiteral("生徒貸出ランキング表"));
    const QStringList& page = shown->texts.value(0);
    const qsizetype yamada = page.indexOf(QStringLiteral("10101　山田"));
    const qsizetype sato = page.indexOf(QStringLiteral("10130　佐藤"));
    const qsizetype suzuki = page.indexOf(QStringLiteral("20105　鈴木"));
    ASSERT_GT(yamada, 0);
    EXPECT_EQ(page.value(yamada - 1), QStringLiteral("4"));
    EXPECT_EQ(page.value(sato - 1), QStringLiteral("3"));
    EXPECT_EQ(page.value(suzuki - 1), QStringLiteral("1"));
    EXPECT_TRUE(yamada < sato && sato < suzuki);
    EXPECT_FALSE(shown->all().contains(QStringLiteral("英字")));
    EXPECT_EQ(page.count(QStringLiteral("氏　　　名")), 3);   // one heading per column

    w->minimum()->setValue(2);
    shown = expectPreview();
    w->Button1Click();
    EXPECT_FALSE(shown->all().contains(QStringLiteral("鈴木")));
    EXPECT_TRUE(shown->all().contains(QStringLiteral("佐藤")));
}

TEST_F(LoanStats, PersonalRecordOnePagePerBorrowerAndInputsReturnAfterThePreview)
{
    auto w = open<TSyukei06>("利用者貸出記録");
    w->FormActivate();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("個人貸出記録"));
    w->userFrom()->setText(QStringLiteral("10101"));
    w->userTo()->setText(QStringLiteral("10199"));
    setPeriod(w->dateFrom(), w->dateTo());
    Shown* shown = expectPreview();
    w->Button1Click();
    ASSERT_EQ(shown->pages, 2);
    const QStringList& first = shown->texts[0];
    for (const char* t : {"図 書 貸 出 記 録", "10101　山田", "期間 2024/04/01 ～　2025/03/31 ", "生徒番号 10101 ～　10199 ",
                          "借　出　日", "請求記号", "図　　　　書", "図書数", "4", "2024/04/15", "2025/03/31"})
        EXPECT_TRUE(first.contains(QString::fromUtf8(t))) << t;
    EXPECT_LT(first.indexOf(QStringLiteral("2024/04/15")), first.indexOf(QStringLiteral("2024/06/02")));
    EXPECT_TRUE(shown->texts[1].contains(QStringLiteral("10130　佐藤")));
    EXPECT_FALSE(shown->all().contains(QStringLiteral("鈴木")));
    // The inputs show the stored row again (nothing stored yet: the defaults of head).
    EXPECT_EQ(w->userFrom()->text(), QString());
    w->userFrom()->setText(QStringLiteral("20000"));
    w->reject();
    EXPECT_EQ(registValue(26, QStringLiteral("S1")).toString(), QStringLiteral("20000"));
    EXPECT_FALSE(m_dialogs.failed());
}

TEST_F(LoanStats, PersonalRecordKeepsLoansOfOneDayInRegisterOrder)
{
    // Lent the same day, the later book first: the register's order, not the book number's.
    addLoans({{4, "N3", "2024-09-02"}, {1, "N3", "2024-09-02"}, {2, "N3", "2024-09-01"}});
    QSqlQuery q = Sql::execNamed(m_dm->mainDb(), Lending::personalRecordSql(), Lending::personalParams(wholeYear()));
    QStringList rows;
    while (q.next())
        if (q.value(2).toString() == QStringLiteral("鈴木")) rows << q.value(3).toString() + u'|' + q.value(4).toString();
    EXPECT_EQ(lines(rows), lines({"2024-06-01|銀河鉄道の夜", "2024-09-01|銀河鉄道の夜", "2024-09-02|星の王子さま",
                                  "2024-09-02|銀河鉄道の夜"}));
}

} // namespace

// On years of loans the statements must walk the loans of the period through
// the date index (the open loans through their own index), before and after
// ANALYZE has told the planner how the register looks.
TEST_F(LoanStats, StatementsReadThePeriodThroughTheDateIndexAlsoAfterAnalyze)
{
    Sql::Transaction tx(m_dm->mainDb());
    for (int i = 0; i < 3000; ++i)
        Sql::exec(m_dm->mainDb(), QStringLiteral("INSERT INTO kashibo (BOOK_ID, NAME_ID, kashidashibi, henkyakuyotei, kashiFlg) "
                                                 "VALUES (?, ?, date('2015-04-01', ? || ' days'), '2024-01-01', ?)"),
                  {1 + i % 4, QStringLiteral("N%1").arg(1 + i % 3), i, i % 300 == 0 ? QStringLiteral("1") : QString()});
    tx.commit();
    struct Case { const char* name; QString sql; const char* index; };
    const Case cases[] = {
        {"overdue by number", Overdue::overdueSql(false), "kashibo_open"},
        {"overdue by due date", Overdue::overdueSql(true), "kashibo_open"},
    };
    for (int pass = 0; pass < 2; ++pass) {
        for (const Case& c : cases) {
            QSqlQuery q = Sql::exec(m_dm->mainDb(), QStringLiteral("EXPLAIN QUERY PLAN ") + c.sql);
            QStringList plan;
            while (q.next()) plan << q.value(3).toString();
            // The first table read is the register, through the index.
            const QString first = plan.filter(QRegularExpression(QStringLiteral("^(SCAN|SEARCH) "))).value(0);
            EXPECT_TRUE(first.startsWith(QStringLiteral("SEARCH kashibo USING INDEX %1 ").arg(QLatin1String(c.index))))
                << c.name << " pass " << pass << "\n" << lines(plan);
        }
        Sql::exec(m_dm->mainDb(), QStringLiteral("ANALYZE"));
    }
}

// The rankings and the personal record read the borrowers of the range first,
// then each one's loans of the period from the index on borrower and date
// (the loans of the title ranking and of the personal record also when a
// slice resumes after a borrower), before and after ANALYZE.
TEST_F(LoanStats, RankingsReadEachBorrowersLoansThroughTheBorrowerIndexAlsoAfterAnalyze)
{
    Sql::Transaction tx(m_dm->mainDb());
    for (int i = 0; i < 3000; ++i)
        Sql::exec(m_dm->mainDb(), QStringLiteral("INSERT INTO kashibo (BOOK_ID, NAME_ID, kashidashibi, henkyakuyotei, kashiFlg) "
                                                 "VALUES (?, ?, date('2015-04-01', ? || ' days'), '2024-01-01', NULL)"),
                  {1 + i % 4, QStringLiteral("N%1").arg(1 + i % 3), i});
    tx.commit();
    const QString borrowers = QStringLiteral("SEARCH name USING INDEX seito_No ");
    const QString loans = QStringLiteral("SEARCH kashibo USING COVERING INDEX kashibo_NAME_ID_kashidashibi "
                                         "(NAME_ID=? AND kashidashibi>? AND kashidashibi<?)");
    struct Case { const char* name; QString sql; QStringList steps; };
    const Case cases[] = {
        {"title ranking", Lending::titleRankingSql(), {borrowers, loans}},
        {"title ranking with books", Lending::titleRankingSql(true), {borrowers, loans}},
        {"title loans", Lending::titleLoansSql(), {borrowers, loans}},
        {"borrower ranking", Lending::borrowerRankingSql(), {borrowers, loans}},
        {"personal record", Lending::personalRecordSql(),
         {borrowers, loans, QStringLiteral("USE TEMP B-TREE FOR RIGHT PART OF ORDER BY")}},
        {"title loans resumed", Lending::titleLoansSql(true), {borrowers, loans}},
        {"personal record resumed", report::KeyedRowSource::sliceSql(Lending::personalRecordQuery(m_dm->mainDb(), wholeYear()), true),
         {borrowers, loans, QStringLiteral("USE TEMP B-TREE FOR RIGHT PART OF ORDER BY")}},
    };
    for (int pass = 0; pass < 2; ++pass) {
        for (const Case& c : cases) {
            QSqlQuery q = Sql::exec(m_dm->mainDb(), QStringLiteral("EXPLAIN QUERY PLAN ") + c.sql);
            QStringList plan;
            while (q.next()) plan << q.value(3).toString();
            // The steps come in this order, the first of them the first table read.
            const QString first = plan.filter(QRegularExpression(QStringLiteral("^(SEARCH|SCAN) "))).value(0);
            EXPECT_TRUE(first.startsWith(c.steps.first(), Qt::CaseInsensitive)) << c.name << " pass " << pass << "\n" << lines(plan);
            qsizetype at = 0;
            for (const QString& step : c.steps) {
                while (at < plan.size() && !plan[at].startsWith(step, Qt::CaseInsensitive)) ++at;
                EXPECT_LT(at, plan.size()) << c.name << " pass " << pass << ": " << step.toStdString() << "\n" << lines(plan);
            }
            // Read in slices, the loans come in their order without a sort of them all.
            if (QString::fromUtf8(c.name).startsWith(QLatin1String("title loans"))) {
                EXPECT_TRUE(plan.filter(QStringLiteral("TEMP B-TREE")).isEmpty()) << c.name << "\n" << lines(plan);
            }
        }
        Sql::exec(m_dm->mainDb(), QStringLiteral("ANALYZE"));
    }
}

// The class count and the count per borrower read borrower by borrower, each
// one's loans of the period from the borrower index alone, and group them as
// they come: no sorting of the loans, before and after ANALYZE.
TEST_F(LoanStats, CountsPerBorrowerReadBorrowerByBorrowerAlsoAfterAnalyze)
{
    Sql::Transaction tx(m_dm->mainDb());
    for (int i = 0; i < 3000; ++i)
        Sql::exec(m_dm->mainDb(), QStringLiteral("INSERT INTO kashibo (BOOK_ID, NAME_ID, kashidashibi) VALUES (?, ?, date('2015-04-01', ? || ' days'))"),
                  {1 + i % 4, QStringLiteral("N%1").arg(1 + i % 3), i});
    tx.commit();
    const QStringList expected{
        QStringLiteral("SEARCH Name USING INDEX seito_No (seito_No>? AND seito_No<?)"),
        QStringLiteral("SEARCH kashibo USING COVERING INDEX kashibo_NAME_ID_kashidashibi (NAME_ID=? AND kashidashibi>? AND kashidashibi<?)")};
    for (int pass = 0; pass < 2; ++pass) {
        for (const QString& sql : {ClassLoans::countSql(), TSyukei08::countSql()}) {
            QSqlQuery q = Sql::exec(m_dm->mainDb(), QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
            QStringList plan;
            while (q.next()) plan << q.value(3).toString();
            EXPECT_EQ(lines(plan), lines(expected)) << "pass " << pass << "\n" << sql.toStdString();
        }
        Sql::exec(m_dm->mainDb(), QStringLiteral("ANALYZE"));
    }
}

namespace {

// The ranking counted in memory gives the rows of the statement it
// replaces, ties, empty and missing titles and call numbers included, for
// any minimum and range; the borrower lines follow the register's order.
TEST_F(LoanStats, TitleRankingCountedInMemoryMatchesTheStatement)
{
    Sql::Transaction tx(m_dm->mainDb());
    const QVariant none(QMetaType::fromType<QString>());
    const QVariant titles[] = {QStringLiteral("あ"), QStringLiteral("い"), QStringLiteral(""), none, QStringLiteral("あい"),
                               QStringLiteral("B"), QStringLiteral("a")};
    const QVariant marks[] = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral(""), none};
    // Book numbers from 2000, some below zero; of the missing ones, some
    // below the highest number and some below zero.
    const auto number = [](int k) { return k < 45 ? 2000 + k : k < 60 ? -k : k < 65 ? 1000 + k : -k; };
    for (int b = 0; b < 60; ++b)
        Sql::exec(m_dm->mainDb(), QStringLiteral("INSERT INTO Book (BOOK_ID, syomei2, seikyu) VALUES (?,?,?)"),
                  {number(b), titles[(b * 5) % 7], marks[(b / 7) % 4]});
    for (int i = 0; i < 700; ++i) {
        // Books 60..69 do not exist; every 97th loan has no book.
        const QVariant book = i % 97 == 0 ? QVariant(QMetaType::fromType<qlonglong>()) : QVariant(number((i * 13) % 70));
        Sql::exec(m_dm->mainDb(), QStringLiteral("INSERT INTO kashibo (BOOK_ID, NAME_ID, kashidashibi) VALUES (?,?,?)"),
                  {book, QStringLiteral("N%1").arg(1 + i % 5), QDate(2024, 4, 1).addDays((i * 11) % 400).toString(Qt::ISODate)});
    }
    // Books 0 and 7, and loans whose book number is no whole number: a
    // text, an empty text, digits and letters, a fraction. The join finds no
    // book for them; they are not loans of book 0 or 7.
    for (int b : {0, 7})
        Sql::exec(m_dm->mainDb(), QStringLiteral("INSERT INTO Book (BOOK_ID, syomei2, seikyu) VALUES (?,?,?)"),
                  {b, QStringLiteral("本%1").arg(b), QStringLiteral("9")});
    const QVariant odd[] = {QStringLiteral("abc"), QStringLiteral(""), QStringLiteral("7x"), 7.5, 0, 7};
    for (int i = 0; i < 24; ++i)
        Sql::exec(m_dm->mainDb(), QStringLiteral("INSERT INTO kashibo (BOOK_ID, NAME_ID, kashidashibi) VALUES (?,?,?)"),
                  {odd[i % 6], QStringLiteral("N%1").arg(1 + i % 5), QDate(2024, 6, 1).addDays(i).toString(Qt::ISODate)});
    EXPECT_EQ(Sql::scalar(m_dm->mainDb(), QStringLiteral("SELECT count(*) FROM kashibo WHERE typeof(BOOK_ID) IN ('text', 'real')")).toInt(), 16);
    tx.commit();
    const Lending::Filter filters[] = {wholeYear(), {QDate(2024, 6, 1), QDate(2024, 12, 31), QStringLiteral("10101"), QStringLiteral("20105")}};
    for (const Lending::Filter& f : filters) {
        for (int minimum : {1, 3, 9}) {
            QSqlQuery q = Sql::execNamed(m_dm->mainDb(), Lending::titleRankingSql(), Lending::rankingParams(f, minimum));
            QStringList expected;
            while (q.next()) {
                const auto text = [&](int c) { return q.value(c).isNull() ? QStringLiteral("<null>") : q.value(c).toString(); };
                expected << q.value(0).toString() + u'|' + text(1) + u'|' + text(2);
            }
            auto table = Lending::titleRanking(*m_dm, f, minimum, false);
            QStringList rows;
            for (bool ok = table->first(); ok; ok = table->next()) {
                const auto text = [&](int c) { return table->value(c).isNull() ? QStringLiteral("<null>") : table->value(c).toString(); };
                rows << table->value(0).toString() + u'|' + text(1) + u'|' + text(2);
            }
            EXPECT_GT(expected.size(), 3);
            EXPECT_EQ(rows, expected) << minimum;
        }
    }
    // Each title's lines: its loans of every call number in register order.
    const Lending::Filter f = wholeYear();
    QSqlQuery q = Sql::execNamed(m_dm->mainDb(),
                                 QStringLiteral("SELECT syomei2, Name.seito_No || ' ' || Name.name FROM kashibo JOIN Name ON "
                                                "kashibo.NAME_ID = Name.NAME_ID JOIN Book ON kashibo.BOOK_ID = Book.BOOK_ID "
                                                "WHERE kashidashibi >= :PM1 AND kashidashibi < :PM2 AND seito_No >= :PM3 "
                                                "AND seito_No <= :PM4 AND syomei2 IS NOT NULL ORDER BY kashibo.AutoID"),
                                 [&] {
                                     QVariantMap p = Lending::rankingParams(f, 1);
                                     p.remove(QStringLiteral(":PM5"));
                                     return p;
                                 }());
    QHash<QString, QStringList> byTitle;
    while (q.next()) byTitle[q.value(0).toString()] << q.value(1).toString();
    auto table = Lending::titleRanking(*m_dm, f, 1, true);
    int checked = 0;
    for (bool ok = table->first(); ok; ok = table->next()) {
        if (table->value(1).isNull()) {
            EXPECT_EQ(table->value(3).toString(), QString());
            continue;
        }
        QString lines;
        const QStringList names = byTitle.value(table->value(1).toString());
        for (int i = 0; i < names.size(); ++i)
            lines += (i == 0 ? QString() : i % 5 == 0 ? QStringLiteral("\n") : QStringLiteral("\u3000\u3000")) + names[i];
        EXPECT_EQ(table->value(3).toString(), lines) << table->value(1).toString().toStdString();
        ++checked;
    }
    EXPECT_GT(checked, 5);
}

} // namespace

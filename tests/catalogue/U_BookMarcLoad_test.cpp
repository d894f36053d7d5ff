/*
 * Tests for the MARC loading window, checked through what it leaves in the Book table and the
 * messages it shows. Each test either writes a tab-separated file of 29-field lines or uses a
 * fixture file. It then drives the window in a fixed order: FormActivate, a file name queued in
 * the scripted dialogs, then RunClick. The fixture empties Book and the three code masters, fixes
 * the clock, and builds a fresh window. Tests that change a setting or need a second run build
 * another window. Expected message texts come from the same constants and the counts helper, so
 * they must match the window's wording character for character.
 */
#include "catalogue/U_BookMarcLoad.h"

#include "catalogue/U_FBOOK.h"
#include "platform/Clock.h"
#include "platform/Text.h"
#include "support/CommitWhileShown.h"
#include "support/MainDbFolder.h"
#include "support/ScriptedDialogs.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSqlDriver>
#include <map>
#include <sqlite3.h>

namespace {

// Heading of the refused-lines message; tests append each refused line as "\r\n" followed by its
// line number and book number.
const QString kFailed = QStringLiteral("登録番号が重複している等の原因で登録できません。");
const QString kDone = QStringLiteral("図書データの読み込みは完了しました。");

// Expected summary shown just before kDone, in the order entered, failed, skipped; the separators
// are "\n\r", not "\r\n", and must be kept exactly for the comparisons to pass.
QString counts(int entered, int failed, int skipped)
{
    return QStringLiteral("正常に入力できた図書数 %1 冊\n\r入力できなかった図書数 %2 冊\n\r"
                          "既に存在しているのでスキップした図書数 %3 冊")
        .arg(entered)
        .arg(failed)
        .arg(skipped);
}

// One line of the booksellers' MARC: the given fields, the rest empty.
QString marcLine(const std::map<int, QString>& fields)
{
    // Starts with 29 empty fields and places each given value at its index; for example {{2, "7"},
    // {3, "一"}} gives "\t\t7\t一" followed by 25 more tabs. As the tests use them, field 2 is the
    // book number, 3 the title, 9 the class, 12 the ISBN and 21 the price.
    QStringList f(29);
    for (const auto& [i, v] : fields) f[i] = v;
    return f.join(u'\t');
}

class MarcLoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fixed time lets a line without a date be checked against 2024-06-10.
        Clock::setFixed(QDateTime(QDate(2024, 6, 10), QTime(9, 0)));
        // 13 is the ISBN length most tests expect; the ISBN test later switches to 12.
        dm().IsbnLength = 13;
        // Each master gets codes 1 and 2, so index 1 of a default box maps to code 2; code 9 in
        // HKN is deliberately absent.
        Sql::runScript(db(), QStringLiteral("DELETE FROM Book; DELETE FROM HKN; DELETE FROM ZAIGEN; DELETE FROM UKEIRE;"
                                            "INSERT INTO HKN VALUES (1, '図書室'); INSERT INTO HKN VALUES (2, '学級文庫');"
                                            "INSERT INTO ZAIGEN VALUES (1, '公費'); INSERT INTO ZAIGEN VALUES (2, '寄贈');"
                                            "INSERT INTO UKEIRE VALUES (1, 'A書店'); INSERT INTO UKEIRE VALUES (2, 'B書店');"));
        // Built only after the tables are seeded and dm() is configured; a test that changes dm()
        // builds a new window.
        window = std::make_unique<TBookMarcLoad>(dm());
    }
    void TearDown() override
    {
        // Destroyed here, before the clock is released, rather than left to member destruction.
        window.reset();
        Clock::setFixed(QDateTime());
    }

    TDM& dm() { return *folder.dm; }
    QSqlDatabase db() { return folder.db(); }

    QString writeFile(const QStringList& lines)
    {
        // Every call writes to the same path, so a later call overwrites the file an earlier run
        // read.
        const QString name = folder.root() + QStringLiteral("/marc.txt");
        QFile f(name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // Lines are joined with CRLF, plus a trailing CRLF and a UTF-8 BOM; an empty QString in
        // the list becomes an empty line.
        f.write(Text::encode(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"), Text::Encoding::Utf8Bom));
        return name;
    }
    void run(const QString& file)
    {
        window->FormActivate();
        // An empty name plays a cancelled file dialog.
        dialogs.fileName(file);
        window->RunClick();
    }
    QVariant stored(const QString& column, qint64 id)
    {
        // The column name is pasted into the SQL text; only the book id is bound.
        return Sql::scalar(db(), QStringLiteral("SELECT %1 FROM Book WHERE BOOK_ID=?").arg(column), {id});
    }
    QList<qint64> numbers()
    {
        QList<qint64> out;
        // Ordering by BOOK_ID lets the result be compared with a sorted literal list.
        QSqlQuery q = Sql::exec(db(), QStringLiteral("SELECT BOOK_ID FROM Book ORDER BY BOOK_ID"));
        while (q.next()) out << q.value(0).toLongLong();
        return out;
    }

    // Declared first so it is destroyed last, after the window and dialogs that use its database.
    MainDbFolder folder;
    ScriptedDialogs dialogs;
    std::unique_ptr<TBookMarcLoad> window;
};

TEST_F(MarcLoadTest, ReadsACodePageFileSkippingExistingNumbers)
{
    // Book 502 already exists, so of the fixture's books 501 to 503 one is skipped and its title
    // stays untouched.
    Sql::exec(db(), QStringLiteral("INSERT INTO Book (BOOK_ID, syomei2) VALUES (502, '既存')"));
    run(QStringLiteral(QUIRA_FIXTURES "/marc/three_books.txt"));

    EXPECT_EQ(dialogs.texts(), (QStringList{counts(2, 0, 1), kDone}));
    EXPECT_EQ(window->result(), QDialog::Accepted);
    EXPECT_EQ(numbers(), (QList<qint64>{501, 502, 503}));
    EXPECT_EQ(stored(QStringLiteral("syomei2"), 502).toString(), QStringLiteral("既存"));
    // Expected values are prefixes, so a stored date with a time part still matches "2024-04-15".
    const std::pair<const char*, QString> first[] = {
        {"tourokubi", QStringLiteral("2024-04-15")}, {"syomei2", QStringLiteral("こころ")},
        {"key1", QStringLiteral("ｺｺﾛ")},           {"syomei3", QStringLiteral("改版")},
        {"syomei1", QStringLiteral("新潮文庫")},    {"NDC_ID", QStringLiteral("910")},
        {"yobi1_ID", QStringLiteral("9")},         {"biko", QStringLiteral("913.6")},
        {"seikyu", QStringLiteral("913-ナ-1")},     {"ISBN", QStringLiteral("9784101010014")},
        {"cyosya1", QStringLiteral("夏目漱石")},     {"cyosya2", QStringLiteral("山田花子")},
        {"key2", QStringLiteral("ﾅﾂﾒ ｿｳｾｷ")},      {"syuppansya", QStringLiteral("新潮社")},
        {"HKN_ID", QStringLiteral("2")},           {"UKEIRE_ID", QStringLiteral("2")},
        {"ZAIGEN_ID", QStringLiteral("2")},        {"syuppannen", QStringLiteral("2004.3")},
        {"kakaku", QStringLiteral("700")},         {"ookisa", QStringLiteral("16cm")},
        {"pageSuu", QStringLiteral("326p")},       {"kenmei1", QStringLiteral("明治の知識人")},
    };
    for (const auto& [column, value] : first)
        EXPECT_EQ(stored(QLatin1String(column), 501).toString().left(value.size()), value) << column;
    // Picture book mark, a date with a month that is no number, five authors,
    // a code the master lacks, an unknown name and an empty field.
    const std::pair<const char*, QString> third[] = {
        {"tourokubi", QStringLiteral("2024-01-15")}, {"NDC_ID", QStringLiteral("910")},
        {"yobi1_ID", QStringLiteral("11")},        {"biko", QStringLiteral("913")},
        {"seikyu", QStringLiteral("E--")},         {"ISBN", QString()},
        {"cyosya4", QStringLiteral("丁")},          {"HKN_ID", QStringLiteral("9")},
        {"UKEIRE_ID", QStringLiteral("1")},        {"ZAIGEN_ID", QStringLiteral("1")},
    };
    // Taking left(1) for an empty expected value means a stored non-empty ISBN yields one
    // character and fails, where left(0) would always pass.
    for (const auto& [column, value] : third)
        EXPECT_EQ(stored(QLatin1String(column), 503).toString().left(qMax(1, int(value.size()))), value) << column;
    // Loaded books are on the shelf: every flag 0, so "現有図書" and the counts see them.
    for (const char* flag : {"kashidashiF", "yoyakuF", "kintaiF", "heikaF", "tenkenF", "haikiF"})
        for (qint64 id : {501, 503}) {
            EXPECT_FALSE(stored(QLatin1String(flag), id).isNull()) << flag << id;
            EXPECT_EQ(stored(QLatin1String(flag), id).toInt(), 0) << flag << id;
        }
}

// A 12-digit ISBN used to be stored without its check digit, an ISBN-10
// with its old check digit behind 978.
TEST_F(MarcLoadTest, IsbnsAreStoredNormalisedWithTheirOwnCheckDigit)
{
    struct Case { const char* field; const char* stored; };
    const Case cases[] = {
        {"978410101001", "9784101010014"},
        {"9784101010014", "9784101010014"},
        {"978-4-10-101001-4", "9784101010014"},
        {"4101010013", "9784101010014"},
        {"4-10-101001-3", "9784101010014"},
        {"・4101010013", ""},
        {"", ""},
    };
    QStringList lines;
    // Line i carries book number i+1 in field 2 and the case's ISBN in field 12, so row i+1 holds
    // the result for case i.
    for (int i = 0; i < int(std::size(cases)); ++i)
        lines << marcLine({{2, QString::number(i + 1)}, {12, QString::fromUtf8(cases[i].field)}});
    run(writeFile(lines));
    for (int i = 0; i < int(std::size(cases)); ++i)
        EXPECT_EQ(stored(QStringLiteral("ISBN"), i + 1).toString(), QString::fromUtf8(cases[i].stored)) << cases[i].field;
    // With a 12-digit setting the same ISBN-10 is stored as the first 12 digits of its 978 form;
    // the window is rebuilt to read the new length.
    dm().IsbnLength = 12;
    Sql::exec(db(), QStringLiteral("DELETE FROM Book"));
    window = std::make_unique<TBookMarcLoad>(dm());
    run(writeFile({marcLine({{2, QStringLiteral("1")}, {12, QStringLiteral("4101010013")}})}));
    EXPECT_EQ(stored(QStringLiteral("ISBN"), 1).toString(), QStringLiteral("978410101001"));
}

TEST_F(MarcLoadTest, TheWholeFileIsOneTransaction)
{
    // Count the commits of the main connection while the file is read.
    const QVariant handle = db().driver()->handle();
    ASSERT_STREQ(handle.typeName(), "sqlite3*");
    // The type name is checked first so the cast runs only on an SQLite handle.
    sqlite3* h = *static_cast<sqlite3* const*>(handle.constData());
    int commits = 0;
    // The hook counts every commit on this connection; returning 0 lets each commit go through
    // instead of turning it into a rollback.
    sqlite3_commit_hook(h, [](void* n) { ++*static_cast<int*>(n); return 0; }, &commits);
    run(writeFile({marcLine({{2, QStringLiteral("7")}}), marcLine({{2, QStringLiteral("8")}}),
                   marcLine({{2, QStringLiteral("9")}})}));
    // Unhooked before the local counter goes out of scope.
    sqlite3_commit_hook(h, nullptr, nullptr);
    EXPECT_EQ(numbers(), (QList<qint64>{7, 8, 9}));
    // Three rows were stored with a single commit.
    EXPECT_EQ(commits, 1);
}

TEST_F(MarcLoadTest, ClassificationMarksAndNumbers)
{
    // field is the class text in field 9; ndc, colour and remark are the expected NDC_ID, yobi1_ID
    // and biko; callHead is the start of seikyu.
    struct Case {
        QString field;
        int ndc, colour;
        QString remark, callHead;
    } cases[] = {
        {QStringLiteral("913.6"), 910, 9, QStringLiteral("913.6"), QStringLiteral("913")},
        {QStringLiteral("E"), 910, 11, QStringLiteral("913"), QStringLiteral("E")},
        {QStringLiteral("Y"), 930, 12, QStringLiteral("933"), QStringLiteral("Y")},
        {QString(), 0, 0, QString(), QStringLiteral("000")},
        {QStringLiteral("48"), 40, 0, QStringLiteral("48"), QStringLiteral("048")},
        {QStringLiteral("K913"), 0, 0, QStringLiteral("K913"), QStringLiteral("000")},
    };
    QStringList lines;
    // Field 10 is set to "ア", so every call number ends "-ア-"; for example "48" gives NDC 40,
    // colour 0 and "048-ア-".
    for (int i = 0; i < int(std::size(cases)); ++i)
        lines << marcLine({{2, QString::number(i + 1)}, {9, cases[i].field}, {10, QStringLiteral("ア")}});
    run(writeFile(lines));
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(stored(QStringLiteral("NDC_ID"), i + 1).toInt(), c.ndc) << c.field.toStdString();
        EXPECT_EQ(stored(QStringLiteral("yobi1_ID"), i + 1).toInt(), c.colour) << c.field.toStdString();
        EXPECT_EQ(stored(QStringLiteral("biko"), i + 1).toString(), c.remark) << c.field.toStdString();
        EXPECT_EQ(stored(QStringLiteral("seikyu"), i + 1).toString(), c.callHead + QStringLiteral("-ア-"))
            << c.field.toStdString();
    }
}

TEST_F(MarcLoadTest, AutomaticNumberingUsesANumberPerLineAndTheChosenDefaults)
{
    Sql::exec(db(), QStringLiteral("INSERT INTO Book (BOOK_ID) VALUES (1002)"));
    window->FormActivate();
    // After FormActivate the start is one past the highest stored number, 1002.
    EXPECT_EQ(window->startEdit()->text(), QStringLiteral("1003"));
    // Choosing numbering(0) shows the start field; automatic numbers then ignore field 2, so the
    // "7" on the first line is not used.
    window->numbering(0)->click();
    EXPECT_FALSE(window->startEdit()->isHidden());
    window->startEdit()->setText(QStringLiteral("1001"));
    // Index 1 in each of the three default boxes stores code 2 in HKN_ID, ZAIGEN_ID and UKEIRE_ID.
    for (int i = 0; i < 3; ++i) window->defaultBox(i)->setCurrentIndex(1);
    dialogs.fileName(writeFile({marcLine({{2, QStringLiteral("7")}, {3, QStringLiteral("一")}}),
                                marcLine({{3, QStringLiteral("二")}}), QString()}));
    window->RunClick();

    EXPECT_EQ(dialogs.texts(), (QStringList{counts(2, 0, 1), kDone}));
    // Every line takes the next number, the empty third line included: 1001 and 1003 are entered,
    // and 1002 already exists and is skipped, giving counts 2, 0, 1.
    EXPECT_EQ(numbers(), (QList<qint64>{1001, 1002, 1003}));
    EXPECT_EQ(stored(QStringLiteral("syomei2"), 1001).toString(), QStringLiteral("一"));
    // The empty line: only its number, today and the defaults.
    EXPECT_TRUE(stored(QStringLiteral("syomei2"), 1003).toString().isEmpty());
    EXPECT_TRUE(stored(QStringLiteral("tourokubi"), 1003).toString().startsWith(QStringLiteral("2024-06-10")));
    for (const char* code : {"HKN_ID", "ZAIGEN_ID", "UKEIRE_ID"})
        EXPECT_EQ(stored(QLatin1String(code), 1003).toInt(), 2) << code;
}

TEST_F(MarcLoadTest, UnusableLinesAndCancelling)
{
    // Without a number the line is passed over; a price that is no number
    // fails its row, which is reported and counted; the run goes on.
    run(writeFile({marcLine({{2, QStringLiteral("x")}}), marcLine({{2, QStringLiteral("5")}, {21, QStringLiteral("円")}}),
                   marcLine({{2, QStringLiteral("6")}})}));
    // The "x" line does not count at all, so only two of the three lines appear in the totals.
    EXPECT_EQ(dialogs.texts(), (QStringList{kFailed + QStringLiteral("\r\n2行目（図書番号 5）"), counts(1, 1, 0), kDone}));
    EXPECT_EQ(numbers(), QList<qint64>{6});

    // Cleared and rebuilt so the count below covers the cancelled run alone.
    dialogs.clearShown();
    window = std::make_unique<TBookMarcLoad>(dm());
    run(QString());   // the file dialog cancelled
    EXPECT_EQ(dialogs.count(), 0);
    EXPECT_EQ(window->result(), QDialog::Rejected);
}

// The refused lines are listed once, after the commit: while that list is
// up another workstation can write.
TEST_F(MarcLoadTest, RefusedLinesAreListedAfterTheCommit)
{
    // Tries another connection's write each time a message is shown; three tries with none refused
    // mean no lock is held while any of the three messages is up.
    const CommitWhileShown other(dialogs, db());
    run(writeFile({marcLine({{2, QStringLiteral("5")}, {21, QStringLiteral("円")}}), marcLine({{2, QStringLiteral("6")}}),
                   marcLine({{2, QStringLiteral("7")}, {0, QStringLiteral("2024ab01")}, {21, QStringLiteral("x")}})}));
    EXPECT_EQ(dialogs.texts(), (QStringList{kFailed + QStringLiteral("\r\n1行目（図書番号 5）\r\n3行目（図書番号 7）"),
                                            counts(1, 2, 0), kDone}));
    EXPECT_EQ(numbers(), QList<qint64>{6});
    EXPECT_EQ(other.tries(), 3);
    EXPECT_TRUE(other.refused().isEmpty()) << other.refusedText();
}

// A file of thousands of refused lines listed every one, in a box taller
// than any screen with its OK button out of reach: a screenful is listed and
// the others counted; the counts still tell them all.
TEST_F(MarcLoadTest, ManyRefusedLinesListsAScreenfulAndCountsTheRest)
{
    QStringList lines;
    // Every line has a non-numeric price, so all 120 are refused.
    for (int i = 1; i <= 120; ++i) lines << marcLine({{2, QString::number(i)}, {21, QStringLiteral("円")}});
    run(writeFile(lines));
    QStringList listed;
    // The line number equals the book number here because line i carries number i.
    for (int i = 1; i <= Text::kListedLines; ++i) listed << QStringLiteral("%1行目（図書番号 %1）").arg(i);
    listed << QStringLiteral("ほか %1 件").arg(120 - Text::kListedLines);
    EXPECT_EQ(dialogs.texts(), (QStringList{kFailed + QStringLiteral("\r\n") + listed.join(QStringLiteral("\r\n")),
                                            counts(0, 120, 0), kDone}));
}

// Numbers no column can hold are missing fields: no class, colour 0, no price.
TEST_F(MarcLoadTest, NumbersNoColumnCanHoldCountAsMissing)
{
    // Each value goes into both the class field and the price field.
    const QStringList fields = {QStringLiteral("nan"), QStringLiteral("inf"), QStringLiteral("1e300")};
    QStringList lines;
    for (int i = 0; i < fields.size(); ++i)
        lines << marcLine({{2, QString::number(i + 1)}, {9, fields[i]}, {21, fields[i]}});
    run(writeFile(lines));
    EXPECT_EQ(dialogs.texts(), (QStringList{counts(3, 0, 0), kDone}));
    for (int i = 0; i < fields.size(); ++i) {
        SCOPED_TRACE(fields[i].toStdString());
        EXPECT_EQ(stored(QStringLiteral("NDC_ID"), i + 1).toDouble(), 0.0);
        EXPECT_EQ(stored(QStringLiteral("yobi1_ID"), i + 1).toLongLong(), 0);
        EXPECT_TRUE(stored(QStringLiteral("kakaku"), i + 1).isNull());
        // With no class the call number head is "000", and field 10 is empty, giving "000--".
        EXPECT_EQ(stored(QStringLiteral("seikyu"), i + 1).toString(), QStringLiteral("000--"));
    }
}

// A line holding bytes the file's encoding cannot read is not stored with
// replacement characters: it fails, is reported and counted.
TEST_F(MarcLoadTest, LineItCannotReadIsReportedNotStored)
{
    const QString name = folder.root() + QStringLiteral("/mixed.txt");
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // BOM, then a readable line, then a line whose "@" placeholder is swapped after UTF-8 encoding
    // for raw bytes that UTF-8 cannot decode.
    f.write(QByteArray("\xEF\xBB\xBF") + marcLine({{2, QStringLiteral("1")}, {3, QStringLiteral("こころ")}}).toUtf8() + "\r\n"
            + marcLine({{2, QStringLiteral("2")}, {3, QStringLiteral("@")}}).toUtf8().replace("@", "\x82\xb1\x82\xb1") + "\r\n");
    f.close();
    run(name);
    EXPECT_EQ(dialogs.texts(), (QStringList{kFailed + QStringLiteral("\r\n2行目（図書番号 2）"), counts(1, 1, 0), kDone}));
    EXPECT_EQ(numbers(), QList<qint64>{1});
}

// Automatic numbers must stay within the nine digits of a book number: a
// start beyond them, or a file whose last line would pass them, is refused
// before anything is stored.
TEST_F(MarcLoadTest, AutomaticNumbersBeyondNineDigitsAreRefused)
{
    // Two lines with no book number, so only automatic numbering can store them.
    const QString twoLines = writeFile({marcLine({{3, QStringLiteral("一")}}), marcLine({{3, QStringLiteral("二")}})});
    struct Case { const char* start; bool asksForFile; };
    // Too large, the int64 maximum and 0 are refused before the file dialog; 999999999 gets its
    // file, but two lines would reach 1000000000.
    for (const Case& c : {Case{"1000000000", false}, Case{"9223372036854775807", false}, Case{"0", false},
                          Case{"999999999", true}}) {
        dialogs.clearShown();
        window = std::make_unique<TBookMarcLoad>(dm());
        window->FormActivate();
        window->numbering(0)->click();
        window->startEdit()->setText(QString::fromLatin1(c.start));
        if (c.asksForFile) dialogs.fileName(twoLines);
        window->RunClick();
        // Each case shows one warning only, whether it comes before or after the file is read.
        ASSERT_EQ(dialogs.count(), 1) << c.start;
        EXPECT_EQ(dialogs.last().icon, Dialogs::Icon::Warning) << c.start;
        EXPECT_TRUE(numbers().isEmpty()) << c.start;
        EXPECT_NE(window->result(), QDialog::Accepted) << c.start;
    }
    // The largest number itself is taken.
    dialogs.clearShown();
    window = std::make_unique<TBookMarcLoad>(dm());
    window->FormActivate();
    window->numbering(0)->click();
    // Two lines from 999999998 end exactly on 999999999.
    window->startEdit()->setText(QStringLiteral("999999998"));
    dialogs.fileName(twoLines);
    window->RunClick();
    EXPECT_EQ(dialogs.texts(), (QStringList{counts(2, 0, 0), kDone}));
    EXPECT_EQ(numbers(), (QList<qint64>{999999998, 999999999}));
}

TEST_F(MarcLoadTest, BookWindowReopensItsBooksAfterLoading)
{
    TFBOOK book(dm());
    book.FormShow();
    const QString file = writeFile({marcLine({{2, QStringLiteral("40")}}), marcLine({{2, QStringLiteral("41")}})});
    // Stands in for the modal exec: any dialog other than the loader is rejected, and while the
    // loader runs the book table must be closed.
    dialogs.onExec([&](QDialog* d) {
        auto* w = qobject_cast<TBookMarcLoad*>(d);
        if (!w) return int(QDialog::Rejected);
        EXPECT_FALSE(dm().BOOK->Active());
        w->FormActivate();
        dialogs.fileName(file);
        w->RunClick();
        return w->result();
    });
    // Afterwards the table is open again, positioned on the last loaded book, 41, with a total of
    // 2.
    book.MarcLoadClick();
    EXPECT_TRUE(dm().BOOK->Active());
    EXPECT_EQ(dm().BOOK->asInt(QStringLiteral("BOOK_ID")), 41);
    EXPECT_EQ(book.totalLabel()->text(), QStringLiteral("2"));
}

} // namespace

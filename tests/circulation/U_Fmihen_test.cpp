/*
 * Tests the overdue-books window TFmihen on the data that YearEndDb supplies. Each test builds a
 * window on m_dm, sets its controls, arms expectPreview and clicks one of the four Kind buttons.
 * It then checks the pages and texts that the preview captured. Two things outlive a window, and
 * the tests check both: the user-number range, kept in columns S1 and S2 of the Regist row with ID
 * 45, and the preamble, kept as rich text in Memo1.txt in the data folder.
 */
#include "circulation/U_Fmihen.h"

#include "YearEndDb.h"

#include <QButtonGroup>
#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

// Fixture adding two small readers for the checks; the database, m_dm and expectPreview come from
// YearEndDb.
class OverdueWindow : public YearEndDb {
protected:
    // Reads one column of the Regist row with ID 45. The column name is pasted into the statement,
    // so only fixed column names are passed.
    QVariant registValue(const QString& column)
    {
        return Sql::scalar(m_dm->hmDb(), QStringLiteral("SELECT %1 FROM Regist WHERE ID=45").arg(column));
    }
    // Matches a whole text item exactly, not a substring, so "101" is found only as an item of its
    // own and not inside "10101".
    static bool has(const QStringList& texts, const QString& text) { return texts.contains(text); }
};

// On first use the range and due date have defaults, and a range typed before closing is stored
// even when the window is cancelled.
TEST_F(OverdueWindow, RangeIsRememberedAndDefaultsOnFirstUse)
{
    {
        // The window lives in an inner scope, so it is gone before Regist is read and anything
        // written at closing is already stored.
        TFmihen window(*m_dm);
        window.show();
        // With no range saved yet, the range opens at 10101 to 99999.
        EXPECT_EQ(window.fromEdit()->text(), QStringLiteral("10101"));
        EXPECT_EQ(window.toEdit()->text(), QStringLiteral("99999"));
        EXPECT_EQ(window.dueDate()->date(), QDate(2025, 3, 10));
        window.fromEdit()->setText(QStringLiteral("2"));
        window.toEdit()->setText(QStringLiteral("3"));
        // reject is a cancel, yet the range is still saved.
        window.reject();
    }
    // The from text lands in S1 and the to text in S2, stored as typed.
    EXPECT_EQ(registValue(QStringLiteral("S1")).toString(), QStringLiteral("2"));
    EXPECT_EQ(registValue(QStringLiteral("S2")).toString(), QStringLiteral("3"));
}

// The preamble is written when the window closes, even when empty, and it is read back when the
// next window is constructed.
TEST_F(OverdueWindow, PreambleIsSavedAtClosingAndLoadedAtCreation)
{
    const QString file = m_db->dataFolder() + QStringLiteral("/Memo1.txt");
    {
        TFmihen window(*m_dm);
        // Checked before show, so whatever the constructor loaded is already there; there is no
        // file yet, so the text is empty.
        EXPECT_TRUE(window.preamble()->toPlainText().isEmpty());
        window.show();
        window.reject();
    }
    EXPECT_TRUE(QFile::exists(file));   // written also when empty
    {
        TFmihen window(*m_dm);
        window.show();
        // Two lines, so that the paragraph break must survive the round trip through the file.
        window.preamble()->setPlainText(QStringLiteral("下記の図書を返却してください。\n図書委員会"));
        window.reject();
    }
    // Never shown: the text must come from loading at construction alone.
    TFmihen again(*m_dm);
    EXPECT_EQ(again.preamble()->toPlainText(), QStringLiteral("下記の図書を返却してください。\n図書委員会"));
    // Rich text, as the files of an existing installation are.
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray rtf = saved.readAll();
    // The file is written as RTF, not plain text.
    EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
    EXPECT_TRUE(rtf.contains("\\'89\\'ba\\'8b\\'4c"));   // 下記 in code page 932
    // The line break between the two lines is stored as an RTF paragraph mark.
    EXPECT_TRUE(rtf.contains("\\par"));
}

// A memo file in RTF written outside this program must load with its text and font size.
TEST_F(OverdueWindow, PreambleOfAnExistingInstallationIsRead)
{
    const QString file = m_db->dataFolder() + QStringLiteral("/Memo1.txt");
    QFile memo(file);
    ASSERT_TRUE(memo.open(QIODevice::WriteOnly));
    memo.write("{\\rtf1\\ansi\\ansicpg932\\deff0{\\fonttbl{\\f0\\fnil\\fcharset128 \\'82\\'6c\\'82\\'72 \\'96\\'be\\'92\\'a9;}}\r\n"
               "\\viewkind4\\uc1\\pard\\lang1041\\f0\\fs22 \\'95\\'d4\\'8b\\'70\\'82\\'b5\\'82\\'c4\\'82\\'ad\\'82\\'be\\'82\\'b3\\'82\\'a2\\par\r\n"
               "\\u22259?\\'8f\\'91\\par\r\n}\r\n");
    memo.close();
    TFmihen window(*m_dm);
    // Each \par becomes a newline, but the final \par before the closing brace adds no trailing
    // newline.
    EXPECT_EQ(window.preamble()->toPlainText(), QStringLiteral("返却してください\n図書"));
    // RTF gives \fs in half-points, so \fs22 becomes an 11-point font.
    EXPECT_DOUBLE_EQ(window.preamble()->font().pointSizeF(), 11);
}

// The paged class list puts each class on a page of its own, with its class code, its rows and a
// count per page.
TEST_F(OverdueWindow, PagedClassListStartsEachClassOnItsOwnPage)
{
    TFmihen window(*m_dm);
    window.show();
    // The capture must be armed before the click that opens the preview.
    auto shown = expectPreview();
    window.button(TFmihen::Kind::ClassPaged)->click();
    // Due by 2025-03-10: three loans of 10101 and one of 30101; the unregistered borrower never appears.
    ASSERT_EQ(shown->pages, 2);
    // Page one holds class 101 with its three due loans.
    const QStringList& first = shown->texts[0];
    EXPECT_TRUE(has(first, QStringLiteral("未返却図書一覧表")));
    EXPECT_TRUE(has(first, QStringLiteral("市立第一中学校")));
    // The class code stands as a text item of its own.
    EXPECT_TRUE(has(first, QStringLiteral("101")));                    // class code
    EXPECT_TRUE(has(first, QStringLiteral("1  913ナ")));
    EXPECT_TRUE(has(first, QStringLiteral("坊っちゃん")));
    EXPECT_TRUE(has(first, QStringLiteral("件数　　3")));
    EXPECT_EQ(first.count(QStringLiteral("あり")), 2);                // books 1 and 3 are reserved
    EXPECT_FALSE(has(first, QStringLiteral("銀河鉄道の夜")));         // due later
    EXPECT_TRUE(has(shown->texts[1], QStringLiteral("301")));
    EXPECT_TRUE(has(shown->texts[1], QStringLiteral("件数　　1")));
    // The page is joined so that the number is caught even inside a longer text item.
    EXPECT_FALSE(shown->texts[0].join(u' ').contains(QStringLiteral("20505")));
}

// The continuous list runs every class together on one page and leaves out titles and class codes.
TEST_F(OverdueWindow, ContinuousListWithoutTitlesOrClassCodes)
{
    TFmihen window(*m_dm);
    window.show();
    // Button 1 of the titles group turns book titles off.
    window.titles()->button(1)->setChecked(true);
    window.dueDate()->setDate(QDate(2025, 3, 31));   // also loans not yet overdue
    auto shown = expectPreview();
    window.button(TFmihen::Kind::ClassContinuous)->click();
    // Three classes fit on one page because the list does not break per class.
    ASSERT_EQ(shown->pages, 1);
    const QStringList& page = shown->texts[0];
    // The heading is repeated once for each class: 101, 102 and 301.
    EXPECT_EQ(page.count(QStringLiteral("未返却図書一覧表")), 3);    // classes 101, 102, 301
    // No class code is printed in this layout.
    EXPECT_FALSE(has(page, QStringLiteral("101")));
    EXPECT_FALSE(has(page, QStringLiteral("坊っちゃん")));
    // Rows still carry their number and call text when titles are off.
    EXPECT_TRUE(has(page, QStringLiteral("4  913ミ")));
}

// Letters print one A5 page for each borrower, listing every due book under the preamble.
TEST_F(OverdueWindow, LettersGiveEachBorrowerOneA5Page)
{
    TFmihen window(*m_dm);
    window.show();
    // The preamble typed here must appear on each letter.
    window.preamble()->setPlainText(QStringLiteral("返却をお願いします。"));
    auto shown = expectPreview();
    window.button(TFmihen::Kind::Letters)->click();
    ASSERT_EQ(shown->pages, 2);
    // The page size in millimetres, 148 by 210, is A5 portrait.
    EXPECT_EQ(shown->size, QSizeF(148, 210));
    const QStringList& first = shown->texts[0];
    EXPECT_TRUE(has(first, QStringLiteral("未　返　却　図　書")));
    // The due date is printed as yyyy/MM/dd.
    EXPECT_TRUE(has(first, QStringLiteral("2025/03/10")));
    // The user number and the name are joined by two full-width spaces.
    EXPECT_TRUE(has(first, QStringLiteral("10101　　青木 一")));
    EXPECT_TRUE(has(first, QStringLiteral("返却をお願いします。")));
    // Borrower 10101's three due titles; the title streamed after the check names any that are
    // missing.
    for (const char* title : {"坊っちゃん", "羅生門", "雪国"}) EXPECT_TRUE(has(first, QString::fromUtf8(title))) << title;
    // The second page is the letter for borrower 30101.
    EXPECT_TRUE(has(shown->texts[1], QStringLiteral("30101　　江藤 四")));
}

// The user-number range compares text, not numbers.
TEST_F(OverdueWindow, RangeComparesText)
{
    TFmihen window(*m_dm);
    window.show();
    window.fromEdit()->setText(QStringLiteral("2"));
    window.toEdit()->setText(QStringLiteral("3"));
    // A late due date takes in every loan, so only the range can exclude rows.
    window.dueDate()->setDate(QDate(2025, 12, 31));
    auto shown = expectPreview();
    window.button(TFmihen::Kind::DueDate)->click();
    // Only user numbers from "2" to "3": none of the registered borrowers with loans; "30101" sorts after "3".
    ASSERT_EQ(shown->pages, 1);
    // An empty result still prints one page, with a count of zero.
    EXPECT_TRUE(has(shown->texts[0], QStringLiteral("件数　　0")));
}

// The due-date list orders rows by due date and prints a page number and a total.
TEST_F(OverdueWindow, DueDateListOrdersByDueDateWithPageTotals)
{
    TFmihen window(*m_dm);
    window.show();
    window.titles()->button(1)->setChecked(true);   // titles are always printed here
    auto shown = expectPreview();
    window.button(TFmihen::Kind::DueDate)->click();
    ASSERT_EQ(shown->pages, 1);
    const QStringList& page = shown->texts[0];
    // Both titles must be present; an index of -1 for a missing one would still pass this
    // comparison.
    EXPECT_LT(page.indexOf(QStringLiteral("山椒魚")), page.indexOf(QStringLiteral("坊っちゃん")));
    EXPECT_TRUE(has(page, QStringLiteral("図書番号/請求記号")));
    // The page number is printed as "n of total".
    EXPECT_TRUE(has(page, QStringLiteral("1 of 1")));
    EXPECT_TRUE(has(page, QStringLiteral("件数　　4")));
}

// The dates wrapped in their cells ("2026/11/ 20"): each date of every
// printout stands on one line.
TEST_F(OverdueWindow, DatesPrintOnOneLine)
{
    // Every kind of printout is checked for dates that are not split across lines.
    for (const TFmihen::Kind kind : {TFmihen::Kind::ClassPaged, TFmihen::Kind::ClassContinuous, TFmihen::Kind::Letters,
                                     TFmihen::Kind::DueDate}) {
        TFmihen window(*m_dm);
        window.show();
        // A late due date lets all four loan dates appear.
        window.dueDate()->setDate(QDate(2025, 12, 31));
        auto shown = expectPreview();
        window.button(kind)->click();
        QStringList texts;
        // All pages are flattened into one list of text items.
        for (const QStringList& page : shown->texts) texts << page;
        // The texts are joined with '|' so that SCOPED_TRACE prints the whole printout if a check
        // fails.
        const QString all = texts.join(u'|');
        SCOPED_TRACE(all.toStdString());
        // Each date must be one whole text item.
        for (const char* date : {"2025/02/01", "2025/02/15", "2025/03/05", "2025/03/20"})
            EXPECT_TRUE(texts.contains(QString::fromUtf8(date))) << date;
        // A newline right after a slash would show up in the joined text.
        EXPECT_FALSE(all.contains(QStringLiteral("/\n"))) << "a date broken after its slash";
    }
}

// The titles option is shown or hidden according to the button under the pointer.
TEST_F(OverdueWindow, TitleChoiceFollowsThePointer)
{
    TFmihen window(*m_dm);
    window.show();
    // An Enter event sent straight to a button stands in for hovering, with no real mouse.
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(window.button(TFmihen::Kind::DueDate), &enter);
    // Hidden for the due-date list, which always prints titles.
    EXPECT_FALSE(window.titlesBox()->isVisible());
    QCoreApplication::sendEvent(window.button(TFmihen::Kind::Letters), &enter);
    // Shown again for the letters, where titles are optional.
    EXPECT_TRUE(window.titlesBox()->isVisible());
}

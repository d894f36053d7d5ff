/*
 * Tests the main menu and the transaction-test window through a MenuFixture that builds the menu
 * over a test database with scripted dialogs. Each test finds buttons by tab index and caption. It
 * clicks them or calls their handlers directly, then checks the messages recorded by f.dialogs and
 * the tables through the Sql helpers. A message box's answer must be queued with f.dialogs.answer
 * before the action that asks, and onExec hooks take over modal windows. Hidden buttons must be
 * revealed by a double click or a Reveal call before they are clicked.
 */
#include "app/FeatureWindows.h"
#include "app/MenuFixture.h"
#include "app/U_testFM.h"
#include "data/Repair.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using Dialogs::Answer;

// Decodes each literal as UTF-8, so that Japanese captions compare equal to the QString captions.
// The list keeps the given order.
QStringList utf8(std::initializer_list<const char*> list)
{
    QStringList out;
    for (const char* s : list) out << QString::fromUtf8(s);
    return out;
}

TEST(MainMenu, EveryTabHoldsItsButtonsInOrder)
{
    MenuFixture f;
    EXPECT_EQ(f.main->tabs()->count(), 5);
    // The menu starts on the second tab, not on the first.
    EXPECT_EQ(f.main->tabs()->currentIndex(), 1);
    EXPECT_EQ(f.menu().captions(0),
              utf8({"初期設定", "日本十進分類", "書籍保管場所", "財　　　　源", "受 　入 　先", "図書登録・変更", "利用者登録",
                    "閉じる(&C)", "バックアップ＆復元", "HPを開く", "アップデート", "リモートメンテナンス"}));
    // captions(tab) also lists buttons that are still hidden, such as TestTransaction and
    // Button45, which the double-click test expects to be hidden at first.
    EXPECT_EQ(f.menu().captions(1), utf8({"貸出・返却・予約", "貸出中図書一覧", "図書返却請求", "図 書 検 索", "国会図書館検索",
                                          "閉じる(&C)", "TestTransaction", "Button45"}));
    EXPECT_EQ(f.menu().captions(2),
              utf8({"図 書 台 帳", "ＮＤＣ別台帳", "保管場所別台帳", "財源別台帳", "廃棄図書台帳", "新着図書一覧", "貸出図書数集計",
                    "NDC大分類図書集計", "図書貸出延べ数", "図書貸出ﾗﾝｷﾝｸﾞ", "利用者貸出ﾗﾝｷﾝｸﾞ", "クラス別貸出集計",
                    "利用者貸出数一覧", "利用者貸出記録", "貸出図書資料出力", "登録年度別集計（冊数）", "登録年度別集計（金額）",
                    "財源別集計(冊数)", "財源別集計(金額)"}));
    EXPECT_EQ(f.menu().captions(3), utf8({"貸出簿の編集", "貸出簿のチェック", "貸出簿再調整", "新年度処理(1)", "新年度処理(2)",
                                          "ISBN(13桁)変換", "データ修復", "全データをCSV出力", "データ修復２",
                                          "改訂6版⇒7版に変換"}));
    EXPECT_EQ(f.menu().captions(4),
              utf8({" 1．ソフトの概要", " 2．ソフトのダウンロードとセットアップ", " 3．ソフトの起動と初期設定事項",
                    " 4．図書バーコード印刷", "ラベルシールの参考品番", " 5．図書登録", "一括書誌データの引当て", " 6．利用者登録",
                    " 7．図書の貸出・返却・貸出予約", " 8．未返却図書の一覧表及び督促状作成", " 9．図書検索と貸出予約",
                    "10．図書台帳作成と各種の資料", "11．新年度更新処理", "12．貸出簿の管理と調整", "13．蔵書点検",
                    "14．外部からの図書データのインポート", "15．ネットワークでの運用について",
                    "17．改訂６版から７版へのデータ移行について", "運用に関する参考事項及びトラブル対策"}));
    // Only the start of the tooltip is pinned, so the rest of its text may change.
    EXPECT_TRUE(f.menu().button(3, QStringLiteral("データ修復"))->toolTip().startsWith(QStringLiteral("テーブルが不調")));
}

// The label of a tab that stands right above a widget of the same tab.
QString labelAbove(QWidget* page, QWidget* below)
{
    // A page without a grid layout has no positions to compare, and the result is then an empty
    // string.
    auto* grid = qobject_cast<QGridLayout*>(page->layout());
    if (!grid) return {};
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(grid->indexOf(below), &row, &column, &rowSpan, &columnSpan);
    // Only the cell in the row directly above, at the same starting column, counts. A widget in
    // row 0 or an empty cell gives an empty string.
    QLayoutItem* item = grid->itemAtPosition(row - 1, column);
    auto* label = item ? qobject_cast<QLabel*>(item->widget()) : nullptr;
    return label ? label->text() : QString();
}

TEST(MainMenu, TabFourLabelsTheSchoolYearButtons)
{
    MenuFixture f;
    QWidget* page = f.main->tabs()->widget(3);
    EXPECT_EQ(labelAbove(page, f.menu().button(3, QStringLiteral("新年度処理(1)"))), QStringLiteral("卒業生の削除"));
    EXPECT_EQ(labelAbove(page, f.menu().button(3, QStringLiteral("新年度処理(2)"))), QStringLiteral("在校生のクラス替え"));
    // findChildren searches at any depth, so labels nested inside containers on the page are
    // collected too.
    const QStringList notes = [&] {
        QStringList out;
        for (QLabel* l : page->findChildren<QLabel*>()) out << l->text();
        return out;
    }();
    EXPECT_TRUE(notes.contains(QStringLiteral("改訂６のデータを改訂７に変更する場合は、当社まで連絡してください。")));

    // The invisible spot right beside "データ修復" reveals "データ修復２".
    auto* grid = qobject_cast<QGridLayout*>(page->layout());
    ASSERT_NE(grid, nullptr);
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(grid->indexOf(f.menu().button(3, QStringLiteral("データ修復"))), &row, &column, &rowSpan,
                          &columnSpan);
    // The spot is the grid cell in the same row, one column to the right of the repair button.
    QLayoutItem* beside = grid->itemAtPosition(row, column + 1);
    ASSERT_TRUE(beside && beside->widget());
    // The fixed 80×36 size keeps the invisible spot large enough to take a double click.
    EXPECT_EQ(beside->widget()->size(), QSize(80, 36));
    QTest::mouseDClick(beside->widget(), Qt::LeftButton);
    EXPECT_FALSE(f.menu().button(3, QStringLiteral("データ修復２"))->isHidden());
}

TEST(MainMenu, ChoosingATabFocusesItsNamedButton)
{
    MenuFixture f;
    // The window must be shown, or focusWidget would not report the focus set by a tab change.
    f.main->show();
    const char* const named[] = {"図書登録・変更", "貸出・返却・予約", "新着図書一覧", "貸出簿の編集"};
    // Starting from tab 1 and ending on it makes each switch leave a different tab. named is
    // indexed by the tab number.
    for (int tab : {0, 2, 3, 1}) {
        f.main->tabs()->setCurrentIndex(tab);
        EXPECT_EQ(f.main->focusWidget(), f.menu().button(tab, QString::fromUtf8(named[tab]))) << tab;
    }
}

TEST(MainMenu, HiddenButtonsAppearOnTheirDoubleClicks)
{
    MenuFixture f;
    // The tab number is stored as text so that both columns share the const char* type. toInt
    // turns it back into an index.
    const char* hidden[][2] = {{"1", "TestTransaction"}, {"1", "Button45"}, {"3", "データ修復２"}, {"3", "改訂6版⇒7版に変換"}};
    for (const auto& h : hidden) EXPECT_TRUE(f.menu().button(QString::fromUtf8(h[0]).toInt(), QString::fromUtf8(h[1]))->isHidden()) << h[1];

    auto* dataPath = f.main->findChild<QLineEdit*>(QStringLiteral("DataPathEdit"));
    ASSERT_NE(dataPath, nullptr);
    // The double click on the data path field reveals only TestTransaction. Button45 stays hidden
    // until RevealTestButtons.
    QTest::mouseDClick(dataPath, Qt::LeftButton);
    EXPECT_FALSE(f.menu().button(1, QStringLiteral("TestTransaction"))->isHidden());
    EXPECT_TRUE(f.menu().button(1, QStringLiteral("Button45"))->isHidden());

    f.menu().RevealTestButtons();
    EXPECT_FALSE(f.menu().button(1, QStringLiteral("Button45"))->isHidden());
    // Each reveal is separate: revealing データ修復２ leaves the conversion button hidden.
    f.menu().RevealRepair2();
    EXPECT_FALSE(f.menu().button(3, QStringLiteral("データ修復２"))->isHidden());
    EXPECT_TRUE(f.menu().button(3, QStringLiteral("改訂6版⇒7版に変換"))->isHidden());
    f.menu().RevealConversion();
    EXPECT_FALSE(f.menu().button(3, QStringLiteral("改訂6版⇒7版に変換"))->isHidden());
}

TEST(MainMenu, AFeatureWindowNotYetBuiltIsAnnounced)
{
    MenuFixture f;
    const QString caption = QStringLiteral("まだ無い機能");
    // The caption must not be registered, or openFeature would open a window instead of the
    // notice.
    ASSERT_FALSE(FeatureWindows::has(caption));
    f.menu().openFeature(caption);
    EXPECT_EQ(f.dialogs.texts(), QStringList{QStringLiteral("この機能は準備中です。")});
}

TEST(MainMenu, EveryFeatureButtonOpensItsWindow)
{
    // Buttons whose window is registered open it; the rest announce it.
    MenuFixture f;
    int opened = 0;
    for (const auto& [tab, caption] : {std::pair{1, "貸出・返却・予約"}, std::pair{2, "利用者貸出ﾗﾝｷﾝｸﾞ"},
                                       std::pair{0, "図書登録・変更"}, std::pair{0, "利用者登録"}}) {
        if (!FeatureWindows::has(QString::fromUtf8(caption))) continue;
        f.dialogs.clearShown();
        bool shown = false;
        // The hook closes each window at once with Rejected, so the test never waits for a user.
        f.dialogs.onExec([&](QDialog*) {
            shown = true;
            return int(QDialog::Rejected);
        });
        f.click(tab, QString::fromUtf8(caption));
        EXPECT_TRUE(shown) << caption;
        ++opened;
    }
    // Checks that at least one caption was registered, so the loop did not pass by skipping every
    // button.
    EXPECT_GT(opened, 0);
}

TEST(MainMenu, RepairReindexesEveryTableOrReportsTheError)
{
    MenuFixture f;
    // Answering No to the warning stops the repair, so the warning is the only message.
    f.dialogs.answer(Answer::No);
    f.click(3, QStringLiteral("データ修復"));
    EXPECT_EQ(f.dialogs.count(), 1);
    EXPECT_EQ(f.dialogs.last().caption, QStringLiteral("警告"));

    f.dialogs.clearShown();
    f.dialogs.answer(Answer::Yes);
    f.menu().RepairClick();
    EXPECT_EQ(f.dialogs.last().text, QStringLiteral("修復作業は終了しました。"));

    f.dialogs.clearShown();
    // With the main database closed, reindexing fails. Only an error box follows, and the
    // completion text never appears.
    f.dm().closeMain();
    f.dialogs.answer(Answer::Yes);
    f.menu().RepairClick();
    EXPECT_EQ(f.dialogs.last().caption, QStringLiteral("エラー"));
    EXPECT_FALSE(f.dialogs.texts().contains(QStringLiteral("修復作業は終了しました。")));
}

TEST(MainMenu, Repair2RebuildsTheRegisterOrReportsTheError)
{
    MenuFixture f;
    // Two register rows with AutoID 4 and 8. After the rebuild they must still read "4,8" in that
    // order.
    Sql::exec(f.db(), QStringLiteral("INSERT INTO kashibo (AutoID, BOOK_ID, kashiFlg) VALUES (4, 1, '1'), (8, 2, '0')"));
    f.menu().RevealRepair2();
    f.dialogs.answer(Answer::Yes);
    f.click(3, QStringLiteral("データ修復２"));
    EXPECT_TRUE(f.dialogs.last().text == QStringLiteral("完了しました。")) << f.dialogs.texts().join(u'|').toStdString();
    EXPECT_EQ(Sql::scalar(f.db(), QStringLiteral("SELECT group_concat(AutoID) FROM kashibo")).toString(),
              QStringLiteral("4,8"));

    // A register the new table cannot take stays as it was, and says why.
    Sql::exec(f.db(), QStringLiteral("DROP TABLE kashibo"));
    // The replacement table lacks kashiFlg, and its two rows share AutoID 1. The rebuild must fail
    // and leave both rows in place.
    Sql::exec(f.db(), QStringLiteral("CREATE TABLE kashibo (AutoID INTEGER, BOOK_ID INTEGER)"));
    Sql::exec(f.db(), QStringLiteral("INSERT INTO kashibo VALUES (1, 1), (1, 2)"));
    f.dialogs.clearShown();
    f.dialogs.answer(Answer::Yes);
    f.menu().Repair2Click();
    EXPECT_EQ(f.dialogs.last().caption, QStringLiteral("エラー"));
    EXPECT_EQ(Sql::scalar(f.db(), QStringLiteral("SELECT COUNT(*) FROM kashibo")).toInt(), 2);
}

TEST(MainMenu, IsbnConversionAsksConvertsAndReportsItsDuration)
{
    MenuFixture f;
    Sql::exec(f.db(), QStringLiteral("UPDATE Reg SET N3 = 12 WHERE ID = 2"));
    // A 12-digit ISBN. The conversion appends the ISBN-13 check digit: the weighted sum
    // 9+21+8+12+1+0+1+0+1+0+0+3 = 56 gives 10−6 = 4, hence 9784101010014.
    Sql::exec(f.db(), QStringLiteral("INSERT INTO Book (BOOK_ID, ISBN) VALUES (1, '978410101001')"));

    // Cancel on the Yes/Cancel question leaves the ISBN as it was and shows nothing more.
    f.dialogs.answer(Answer::Cancel);
    f.click(3, QStringLiteral("ISBN(13桁)変換"));
    EXPECT_EQ(f.dialogs.count(), 1);
    EXPECT_EQ(f.dialogs.last().buttons, Dialogs::Buttons::YesCancel);
    EXPECT_EQ(Sql::scalar(f.db(), QStringLiteral("SELECT ISBN FROM Book")).toString(), QStringLiteral("978410101001"));

    f.dialogs.clearShown();
    f.dialogs.answer(Answer::Yes);
    f.menu().IsbnConvertClick();
    // Three messages: the question, the start notice, and the elapsed time followed by the finish
    // text.
    ASSERT_EQ(f.dialogs.count(), 3);
    EXPECT_EQ(f.dialogs.texts().at(1), QStringLiteral("変換を実行します。"));
    // Hours take any number of digits. Minutes and seconds take exactly two, with a newline before
    // the finish text.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+:\\d\\d:\\d\\d\\n終了しました。$")).match(f.dialogs.texts().at(2)).hasMatch())
        << f.dialogs.texts().at(2).toStdString();
    EXPECT_EQ(Sql::scalar(f.db(), QStringLiteral("SELECT ISBN FROM Book")).toString(), QStringLiteral("9784101010014"));
    EXPECT_EQ(Sql::scalar(f.db(), QStringLiteral("SELECT N3 FROM Reg WHERE ID = 2")).toInt(), 13);
}

TEST(MainMenu, ElapsedTimeReadsAsHoursMinutesSeconds)
{
    // 999 ms truncates to 0 s. 135000 ms is 135 s, which is 0:02:15. 3723000 ms is 1 h 2 min 3 s.
    // Hours are not zero-padded, so 10 hours reads as 10:00:00.
    const std::pair<qint64, const char*> cases[] = {
        {0, "0:00:00"}, {999, "0:00:00"}, {135000, "0:02:15"}, {3723000, "1:02:03"}, {36000000, "10:00:00"}};
    for (const auto& [ms, text] : cases) EXPECT_EQ(MainMenu::elapsedText(ms), QString::fromUtf8(text)) << ms;
}

TEST(TtestFM, CommitsOrRollsBackWhatWasWrittenMeanwhile)
{
    MenuFixture f;
    TtestFM window(f.dm());
    // Starting the transaction also opens the BOOK dataset. The rollback below closes it again.
    window.StartTrransactionClick();
    EXPECT_TRUE(f.dm().BOOK->Active());
    Sql::exec(f.db(), QStringLiteral("INSERT INTO Book (BOOK_ID) VALUES (1)"));
    window.Roll_BackClick();
    EXPECT_FALSE(f.dm().BOOK->Active());
    EXPECT_EQ(Sql::scalar(f.db(), QStringLiteral("SELECT COUNT(*) FROM Book")).toInt(), 0);

    window.StartTrransactionClick();
    Sql::exec(f.db(), QStringLiteral("INSERT INTO Book (BOOK_ID) VALUES (2)"));
    // Only row 2 is committed, so the count is 1 after row 1 was rolled back.
    window.CommtClick();
    EXPECT_EQ(Sql::scalar(f.db(), QStringLiteral("SELECT COUNT(*) FROM Book")).toInt(), 1);

    // Closing the window with a transaction open rolls it back.
    window.StartTrransactionClick();
    Sql::exec(f.db(), QStringLiteral("INSERT INTO Book (BOOK_ID) VALUES (3)"));
    // reject() with a transaction open rolls back row 3 without showing any message.
    window.reject();
    EXPECT_FALSE(window.inTransaction());
    EXPECT_EQ(Sql::scalar(f.db(), QStringLiteral("SELECT COUNT(*) FROM Book")).toInt(), 1);
    EXPECT_FALSE(f.dialogs.failed());
    EXPECT_EQ(f.dialogs.count(), 0) << f.dialogs.texts().join(u'|').toStdString();
}

} // namespace

namespace {

// The transaction-test window holds its transaction on purpose while it
// says that the commit was refused (another workstation reading): the
// transaction stays its own, and a later commit stores what was written.
TEST(TtestFM, ACommitRefusedKeepsTheTransactionForTheNextTry)
{
    MenuFixture f;
    // Two rows are inserted so that the other connection's query stays open after its first next()
    // and keeps holding its shared lock.
    Sql::runScript(f.db(), QStringLiteral("INSERT INTO Book (BOOK_ID) VALUES (1); INSERT INTO Book (BOOK_ID) VALUES (2);"));
    // A 50 ms busy time-out makes the blocked commit fail quickly instead of waiting.
    Sql::exec(f.db(), QStringLiteral("PRAGMA busy_timeout = 50"));
    TtestFM window(f.dm());
    window.StartTrransactionClick();
    Sql::exec(f.db(), QStringLiteral("INSERT INTO Book (BOOK_ID) VALUES (3)"));
    const QString name = QStringLiteral("other-workstation-reading");
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        other.setDatabaseName(f.db().databaseName());
        ASSERT_TRUE(other.open());
        QSqlQuery reading(other);
        ASSERT_TRUE(reading.exec(QStringLiteral("SELECT BOOK_ID FROM Book")));
        ASSERT_TRUE(reading.next());   // its shared lock keeps the commit from finishing
        window.CommtClick();
        EXPECT_EQ(f.dialogs.count(), 1);
        EXPECT_EQ(f.dialogs.last().caption, QStringLiteral("エラー"));
        // A refused commit leaves the transaction open, so the inserted row 3 is still pending.
        EXPECT_TRUE(window.inTransaction());
        // finish() and close() release the shared lock. Closing the scope destroys the handles
        // before removeDatabase drops the connection name.
        reading.finish();
        other.close();
    }
    QSqlDatabase::removeDatabase(name);
    // With the reader gone, the retried commit stores row 3, which brings the count to 3.
    window.CommtClick();
    EXPECT_FALSE(window.inTransaction());
    EXPECT_EQ(Sql::scalar(f.db(), QStringLiteral("SELECT COUNT(*) FROM Book")).toInt(), 3);
}

} // namespace

/*
 * Builds the buttons on the main window's five tabs and carries out what they do. Each button is
 * appended to m_buttons under its tab in creation order, and button(), captions(), the index-based
 * layout of the fourth tab and the grid placement (seven rows per column) all rely on that order.
 * Feature buttons build their windows through FeatureWindows by caption, but only after
 * libraryReady has let MainContext::FormActivate settle any pending schema work. The other buttons
 * call members here for settings, backup, repair, update, remote help and manuals. Hidden buttons
 * become visible when an invisible HiddenArea is double-clicked.
 */
#include "app/MainMenu.h"

#include "app/FeatureWindows.h"
#include "app/U_Head1.h"
#include "app/U_dataBackUpB.h"
#include "app/MainContext.h"
#include "app/U_testFM.h"
#include "app/VerifiedDownload.h"
#include "data/InstallSettings.h"
#include "data/Repair.h"
#include "data/U_DM.h"
#include "data/U_MakeTable.h"
#include "platform/DataSet.h"
#include "platform/Dialogs.h"
#include "platform/ScopeGuard.h"
#include "platform/Shell.h"
#include "platform/Sql.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <functional>
#include <memory>

namespace {

// An invisible spot of a tab whose double click reveals hidden buttons.
class HiddenArea : public QWidget {
public:
    // The fixed size lets the area hold a spot in the grid even though it draws nothing.
    HiddenArea(int width, int height, std::function<void()> onDoubleClick, QWidget* parent)
        : QWidget(parent), m_onDoubleClick(std::move(onDoubleClick))
    {
        setFixedSize(width, height);
    }

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        m_onDoubleClick();
        // Accepting the event keeps the double click from reaching the parent page.
        event->accept();
    }

private:
    std::function<void()> m_onDoubleClick;
};

// Shown when a caption has no registered factory or query opener.
const QString kNotReady = QStringLiteral("この機能は準備中です。");

// The repair question; `what` is its second sentence.
QString repairQuestion(const QString& what)
{
    // `what` goes between the fixed opening line and the fixed backup warning and yes/no
    // instructions.
    return QStringLiteral("トラブルが発生したい場合の復旧はバックアップデータから行うことが原則ですが、\n\n") + what +
           QStringLiteral("\nこの処理を行う前に必ずデータフォルダのバックアップを取ってから実行してください。\n\n"
                          "この処理でも復旧しない場合は、障害が生じる前にバックアップをしたデータファイルで復旧させてください。\n"
                          "この処理を実行する場合は 【はい】 中断する場合は 【いいえ】 を選んでください。");
}

// `key` is the suffix under "Manuals/" that ManualClick and manualKey use.
struct Manual {
    const char* caption;
    const char* key;
};

// Captions of the manuals and the keys of their file names in the settings.
const Manual kManuals[] = {
    {" 1．ソフトの概要", "01"},
    {" 2．ソフトのダウンロードとセットアップ", "02"},
    {" 3．ソフトの起動と初期設定事項", "03"},
    {" 4．図書バーコード印刷", "04"},
    {"ラベルシールの参考品番", "Labels"},
    {" 5．図書登録", "05"},
    {"一括書誌データの引当て", "BatchLookup"},
    {" 6．利用者登録", "06"},
    {" 7．図書の貸出・返却・貸出予約", "07"},
    {" 8．未返却図書の一覧表及び督促状作成", "08"},
    {" 9．図書検索と貸出予約", "09"},
    {"10．図書台帳作成と各種の資料", "10"},
    {"11．新年度更新処理", "11"},
    {"12．貸出簿の管理と調整", "12"},
    {"13．蔵書点検", "13"},
    {"14．外部からの図書データのインポート", "14"},
    {"15．ネットワークでの運用について", "15"},
    {"17．改訂６版から７版へのデータ移行について", "17"},
    {"運用に関する参考事項及びトラブル対策", "Operation"},
};

// Reuses the page's grid when it has one, so every call for the same page adds to a single layout.
QGridLayout* gridOf(QWidget* page)
{
    if (auto* grid = qobject_cast<QGridLayout*>(page->layout())) return grid;
    return new QGridLayout(page);
}

} // namespace

// m_buttons is sized to the tab count before any build step, because each step indexes m_buttons
// by tab. Index 4 is used, so the tab widget must have at least five tabs.
MainMenu::MainMenu(MainContext& main, TDM& dm) : QObject(main.widget()), m_main(main), m_dm(dm)
{
    m_buttons.resize(main.tabs()->count());
    buildTab1();
    buildTab2();
    buildTab3();
    buildTab4();
    buildTab5();
    connect(main.tabs(), &QTabWidget::currentChanged, this, &MainMenu::focusFirstButton);
}

// With a null `action` the caller connects the button itself, as the close buttons and addFeature
// do.
QPushButton* MainMenu::addButton(int tab, const QString& caption, void (MainMenu::*action)())
{
    QWidget* page = m_main.tabs()->widget(tab);
    auto* b = new QPushButton(caption, page);
    b->setObjectName(caption);
    b->setMinimumHeight(36);
    const int n = int(m_buttons[tab].size());
    // The n-th button goes to row n % 7, column n / 7. For example, the eighth button (n = 7)
    // starts a second column at row 0.
    gridOf(page)->addWidget(b, n % 7, n / 7);
    m_buttons[tab].append(b);
    if (action) connect(b, &QPushButton::clicked, this, action);
    return b;
}

QPushButton* MainMenu::addFeature(int tab, const QString& caption)
{
    QPushButton* b = addButton(tab, caption, nullptr);
    // The caption is captured by value, so the lambda still holds it after the temporary QString
    // from the loop is gone.
    connect(b, &QPushButton::clicked, this, [this, caption] { openFeature(caption); });
    return b;
}

void MainMenu::buildTab1()
{
    addButton(0, QStringLiteral("初期設定"), &MainMenu::SettingsClick);
    for (const char* caption : {"日本十進分類", "書籍保管場所", "財　　　　源", "受 　入 　先", "図書登録・変更", "利用者登録"})
        addFeature(0, QString::fromUtf8(caption));
    QPushButton* close = addButton(0, QStringLiteral("閉じる(&C)"), nullptr);
    // The close button closes the main window itself, not the menu.
    connect(close, &QPushButton::clicked, m_main.widget(), &QWidget::close);
    addButton(0, QStringLiteral("バックアップ＆復元"), &MainMenu::BackupRestoreClick);
    addButton(0, QStringLiteral("HPを開く"), &MainMenu::HomePageClick);
    addButton(0, QStringLiteral("アップデート"), &MainMenu::UpdateClick);
    addButton(0, QStringLiteral("リモートメンテナンス"), &MainMenu::RemoteClick);
}

void MainMenu::buildTab2()
{
    for (const char* caption : {"貸出・返却・予約", "貸出中図書一覧", "図書返却請求", "図 書 検 索", "国会図書館検索"})
        addFeature(1, QString::fromUtf8(caption));
    QPushButton* close = addButton(1, QStringLiteral("閉じる(&C)"), nullptr);
    connect(close, &QPushButton::clicked, m_main.widget(), &QWidget::close);
    // The main window made the test button for its data-path field; it
    // belongs on this tab.
    QPushButton* test = m_main.testTransactionButton();
    // Row 7 lies just below the seven rows that addButton fills (rows 0 to 6), so both test
    // buttons sit apart from the feature buttons.
    QWidget* page = m_main.tabs()->widget(1);
    test->setParent(page);
    test->setVisible(false);
    gridOf(page)->addWidget(test, 7, 0);
    // The test button and Button45 are appended so that RevealTestButtons can find them through
    // button(tab, caption).
    m_buttons[1].append(test);
    connect(test, &QPushButton::clicked, this, &MainMenu::TestTransactionClick);
    auto* b45 = new QPushButton(QStringLiteral("Button45"), page);
    b45->setObjectName(b45->text());
    // Button45 gets no click handler here.
    b45->setVisible(false);
    gridOf(page)->addWidget(b45, 7, 1);
    m_buttons[1].append(b45);
    auto* area = new HiddenArea(62, 28, [this] { RevealTestButtons(); }, page);
    gridOf(page)->addWidget(area, 8, 0, Qt::AlignLeft | Qt::AlignBottom);
    // The stretch on row 8 takes the spare height, so the hidden spot stays at the bottom left.
    gridOf(page)->setRowStretch(8, 1);
}

void MainMenu::buildTab3()
{
    for (const char* caption :
         {"図 書 台 帳", "ＮＤＣ別台帳", "保管場所別台帳", "財源別台帳", "廃棄図書台帳", "新着図書一覧", "貸出図書数集計",
          "NDC大分類図書集計", "図書貸出延べ数", "図書貸出ﾗﾝｷﾝｸﾞ", "利用者貸出ﾗﾝｷﾝｸﾞ", "クラス別貸出集計",
          "利用者貸出数一覧", "利用者貸出記録", "貸出図書資料出力", "登録年度別集計（冊数）", "登録年度別集計（金額）",
          "財源別集計(冊数)", "財源別集計(金額)"})
        addFeature(2, QString::fromUtf8(caption));
    QWidget* page = m_main.tabs()->widget(2);
    // The label goes in row 7 of column 2, below that column's buttons.
    gridOf(page)->addWidget(new QLabel(QStringLiteral("廃棄図書を除く集計"), page), 7, 2);
}

void MainMenu::buildTab4()
{
    QWidget* page = m_main.tabs()->widget(3);
    addButton(3, QStringLiteral("貸出簿の編集"), &MainMenu::RegisterEditClick);
    addButton(3, QStringLiteral("貸出簿のチェック"), &MainMenu::RegisterCheckClick);
    addFeature(3, QStringLiteral("貸出簿再調整"));
    addFeature(3, QStringLiteral("新年度処理(1)"));
    addFeature(3, QStringLiteral("新年度処理(2)"));
    addButton(3, QStringLiteral("ISBN(13桁)変換"), &MainMenu::IsbnConvertClick);
    QPushButton* repair = addButton(3, QStringLiteral("データ修復"), &MainMenu::RepairClick);
    repair->setToolTip(QStringLiteral("テーブルが不調の場合のみ実行してください。\n"
                                      "この処理で、正常になる場合もあります。\n"
                                      "ただし、通常はバックアップデータからデータ復元をしてください。"));
    addFeature(3, QStringLiteral("全データをCSV出力"));
    QPushButton* repair2 = addButton(3, QStringLiteral("データ修復２"), &MainMenu::Repair2Click);
    repair2->setVisible(false);
    QPushButton* conversion = addFeature(3, QStringLiteral("改訂6版⇒7版に変換"));
    conversion->setVisible(false);

    // The register buttons on the left, the school-year change under its
    // two labels, the maintenance on the right with the invisible spot
    // beside "データ修復".
    auto* grid = gridOf(page);
    // Each widget is removed before it is added again, because addButton had already placed it at
    // n % 7, n / 7.
    const auto place = [grid](QWidget* w, int row, int column, Qt::Alignment align = {}) {
        grid->removeWidget(w);
        grid->addWidget(w, row, column, align);
    };
    // The indexes follow the order of the adds above: 0 edit, 1 check, 2 readjust, 3 and 4 the two
    // new-year steps, 5 ISBN, 6 repair, 7 CSV, 8 repair 2 and 9 conversion. Adding or reordering a
    // button shifts every later index.
    const QList<QAbstractButton*>& b = m_buttons[3];
    place(b[0], 1, 0);
    place(b[1], 2, 0);
    place(b[2], 3, 0);
    grid->addWidget(new QLabel(QStringLiteral("卒業生の削除"), page), 0, 1, Qt::AlignBottom);
    place(b[3], 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("在校生のクラス替え"), page), 2, 1, Qt::AlignBottom);
    place(b[4], 3, 1);
    place(b[5], 1, 2);
    place(b[6], 2, 2);
    // The invisible spot sits at row 2, column 3, right of "データ修復" at row 2, column 2.
    grid->addWidget(new HiddenArea(80, 36, [this] { RevealRepair2(); }, page), 2, 3);
    place(b[7], 3, 2);
    place(b[8], 3, 3);
    grid->addWidget(new QLabel(QStringLiteral("改訂６のデータを改訂７に変更する場合は、当社まで連絡してください。"), page),
                    5, 0, 1, 3);
    place(b[9], 5, 3);
    grid->addWidget(new HiddenArea(80, 36, [this] { RevealConversion(); }, page), 6, 3,
                    Qt::AlignRight | Qt::AlignBottom);
    grid->setRowStretch(6, 1);
}

void MainMenu::buildTab5()
{
    // The manuals in two columns, read down the first, then the second: in
    // one column they made the main window taller than a laptop's screen.
    QWidget* page = m_main.tabs()->widget(4);
    auto* grid = new QGridLayout(page);
    grid->addWidget(new QLabel(QStringLiteral("この画面の操作はインターネットに繋がっている状態で実施してください。"), page), 0, 0, 1, 2);
    grid->addWidget(new QLabel(
        QStringLiteral("インターネットに繋がっていない場合は、弊社ホームページに同様の資料がございますので，他の端末でご確認ください。"),
        page), 1, 0, 1, 2);
    QList<QWidget*> entries;
    for (const Manual& m : kManuals) {
        const QString caption = QString::fromUtf8(m.caption);
        auto* link = new QPushButton(caption, page);
        link->setObjectName(caption);
        link->setFlat(true);
        link->setFocusPolicy(Qt::NoFocus);
        link->setCursor(Qt::PointingHandCursor);
        link->setStyleSheet(QStringLiteral("text-align: left; color: blue; text-decoration: underline;"));
        const QString key = QString::fromUtf8(m.key);
        connect(link, &QPushButton::clicked, this, [this, key] { ManualClick(key); });
        entries << link;
        m_buttons[4].append(link);
        // The entry for manual 16 is two plain labels placed after manual 15, with no link.
        if (key == QStringLiteral("15")) {
            entries << new QLabel(QStringLiteral("16．書誌データの引当確認"), page);
            entries << new QLabel(QStringLiteral("　　ホームページの操作説明書を参照ください。"), page);
        }
    }
    // The 19 links plus the 2 labels make 21 entries, so perColumn is (21 + 1) / 2 = 11. The first
    // column uses rows 2 to 12, and the second column holds the other 10 entries.
    const int perColumn = int(entries.size() + 1) / 2;
    for (int i = 0; i < entries.size(); ++i) grid->addWidget(entries[i], 2 + i % perColumn, i / perColumn);
    // The stretch row right after the longest column pushes the list to the top.
    grid->setRowStretch(2 + perColumn, 1);
}

// Returns the first button on the tab whose text matches exactly, mnemonic ampersand included, or
// null for an out-of-range tab or a missing caption.
QAbstractButton* MainMenu::button(int tab, const QString& caption) const
{
    if (tab < 0 || tab >= m_buttons.size()) return nullptr;
    for (QAbstractButton* b : m_buttons[tab])
        if (b->text() == caption) return b;
    return nullptr;
}

QStringList MainMenu::captions(int tab) const
{
    QStringList out;
    if (tab < 0 || tab >= m_buttons.size()) return out;
    for (QAbstractButton* b : m_buttons[tab]) out << b->text();
    return out;
}

// currentChanged sends -1 when no tab is current, and the range check covers that as well as the
// manuals' tab 4.
void MainMenu::focusFirstButton(int tab)
{
    // The manuals' tab takes no focus.
    static const char* const first[] = {"図書登録・変更", "貸出・返却・予約", "新着図書一覧", "貸出簿の編集"};
    if (tab < 0 || tab > 3) return;
    if (QAbstractButton* b = button(tab, QString::fromUtf8(first[tab]))) b->setFocus();
}

QString MainMenu::setting(const QString& key) const
{
    // Surrounding whitespace is trimmed, so a value padded in the settings file still matches and
    // forms a usable address.
    return InstallSettings(m_dm.BaseFolder).value(key).toString().trimmed();
}

// The caption must match with its leading space: " 5．図書登録" gives "Manuals/05". An unknown caption
// gives an empty string.
QString MainMenu::manualKey(const QString& caption)
{
    for (const Manual& m : kManuals)
        if (QString::fromUtf8(m.caption) == caption) return QStringLiteral("Manuals/") + QString::fromUtf8(m.key);
    return {};
}

// The order is readiness first, then the factory lookup, then the optional settings row, then the
// modal run.
void MainMenu::openFeature(const QString& caption)
{
    if (!libraryReady()) return;
    const FeatureWindows::Factory factory = FeatureWindows::find(caption);
    if (!factory) {
        Dialogs::information(kNotReady);
        return;
    }
    // The borrower ranking prints the organisation name from the settings row.
    const bool needsHead = caption == QStringLiteral("利用者貸出ﾗﾝｷﾝｸﾞ");
    try {
        // When Head cannot open, no window is built, and Head is left as it was.
        if (needsHead) m_dm.Head->Open();
    } catch (const Sql::Error& e) {
        Dialogs::error(e.message());
        return;
    }
    {
        // The window is deleted at the end of this block, before Head is closed, so it never
        // outlives the row it reads.
        std::unique_ptr<QDialog> window(factory(m_dm, m_main.widget()));
        if (caption == QStringLiteral("日本十進分類")) window->setWindowTitle(QStringLiteral("図書分類マスタ"));
        m_main.showFeature(window.get());
    }
    if (needsHead) m_dm.Head->Close();
}

void MainMenu::SettingsClick()
{
    {
        // The settings window is destroyed at the end of this block, before the banner and the
        // connection are refreshed.
        THead1 window(m_dm, m_main.widget());
        Dialogs::exec(&window);
    }
    // Changed settings take effect at once.
    m_main.showOrganization();
    reconnectAndReload();
}

void MainMenu::reconnectAndReload()
{
    // Setting SchemaOwed makes the next FormActivate redo the schema work, even if an earlier
    // activation had cleared the flag.
    m_dm.SchemaOwed = true;
    m_main.FormActivate();
}

bool MainMenu::libraryReady()
{
    // When nothing is owed, the library counts as ready without reactivating. Otherwise it is
    // ready only when activation cleared the flag and did not set Terminated.
    if (!m_dm.SchemaOwed) return true;
    m_main.FormActivate();
    return !m_dm.SchemaOwed && !m_dm.Terminated;
}

void MainMenu::BackupRestoreClick()
{
    bool restored = false;
    {
        TdataBackUpB window(m_dm, m_main.widget());
        Dialogs::exec(&window);
        // The flag is read while the window still exists.
        restored = window.restoredMain();
    }
    // A backup of an earlier layout is brought up to date, and the ISBN
    // length read from it, before any window uses it: at once, or at the
    // first activation that reaches the library when another workstation
    // holds it now.
    if (restored) reconnectAndReload();
    else m_main.FormActivate();
}

// With onlyWithRows set, a missing registration is silent and an empty result shows nothing.
// Without it, the user gets the not-ready notice and an empty list is still shown. The unique_ptr
// deletes the window on every return.
void MainMenu::showCheckList(bool onlyWithRows)
{
    const QString caption = QStringLiteral("貸出簿のチェック");
    const FeatureWindows::Factory factory = FeatureWindows::find(caption);
    const FeatureWindows::QueryOpener open = FeatureWindows::queryOpener(caption);
    if (!factory || !open) {
        if (!onlyWithRows) Dialogs::information(kNotReady);
        return;
    }
    std::unique_ptr<QDialog> window(factory(m_dm, m_main.widget()));
    int rows = 0;
    try {
        // The row count comes from the window's own query, opened before the window is shown.
        rows = open(window.get());
    } catch (const Sql::Error& e) {
        // A check that cannot run must not read as a clean register.
        Dialogs::error(e.message());
        return;
    }
    if (onlyWithRows && rows == 0) return;
    m_main.showFeature(window.get());
}

void MainMenu::RegisterEditClick()
{
    if (!libraryReady()) return;
    const FeatureWindows::Factory factory = FeatureWindows::find(QStringLiteral("貸出簿の編集"));
    if (!factory) {
        Dialogs::information(kNotReady);
        return;
    }
    {
        std::unique_ptr<QDialog> window(factory(m_dm, m_main.widget()));
        m_main.showFeature(window.get());
    }
    // After any edit, the check list opens by itself, but only when it finds rows.
    showCheckList(true);
}

void MainMenu::RegisterCheckClick()
{
    if (libraryReady()) showCheckList(false);
}

// Hours are not padded, while minutes and seconds are padded to two digits. For example, 3,723,456
// ms gives 3723 s, which prints as "1:02:03".
QString MainMenu::elapsedText(qint64 milliseconds)
{
    const qint64 seconds = milliseconds / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

void MainMenu::IsbnConvertClick()
{
    if (!libraryReady()) return;
    if (!Dialogs::askYesCancel(QStringLiteral("ISBNコードを13桁に変更します。\n\n"
                                              "変換には数分かかる場合もありますので、暫くお待ちください。\n\n"
                                              "【重要】必ずバックアップコピーを取ってから実行してください。"),
                               Dialogs::Icon::Information))
        return;
    Dialogs::showMessage(QStringLiteral("変換を実行します。"));
    QElapsedTimer timer;
    // The timer starts after the start message, so the elapsed time covers the conversion only.
    timer.start();
    try {
        // The WaitCursor lives inside the try block, so the normal cursor is back before any error
        // dialog.
        WaitCursor wait;
        TMakeTable(m_dm).ConvISBN();
    } catch (const Sql::Error& e) {
        Dialogs::error(e.message());
        return;
    }
    Dialogs::showMessage(elapsedText(timer.elapsed()) + QStringLiteral("\n終了しました。"));
}

void MainMenu::RepairClick()
{
    if (!libraryReady()) return;
    if (!Dialogs::ask(repairQuestion(QStringLiteral(
                          "この処理を実行すると、データテーブルは再構築されて修復が出来る場合もあります。")),
                      Dialogs::Icon::Warning))
        return;
    try {
        // Every index of the main database is rebuilt, after the user confirms the warning about
        // taking a backup.
        Repair::reindexAll(m_dm.mainDb());
    } catch (const Sql::Error& e) {
        Dialogs::error(e.message());
        return;
    }
    Dialogs::showMessage(QStringLiteral("修復作業は終了しました。"));
}

void MainMenu::Repair2Click()
{
    if (!libraryReady()) return;
    if (!Dialogs::ask(repairQuestion(QStringLiteral(
                          "この処理を実行すると、貸出簿のデータが再構築されて修復が出来る場合もあります。")),
                      Dialogs::Icon::Warning))
        return;
    // Nothing may read the register while its table is replaced.
    m_dm.KASHIBO->Close();
    // Assigning an empty QSqlQuery releases the previous query and its result set.
    m_dm.kashiboFQry = QSqlQuery();
    try {
        Repair::rebuildKashibo(m_dm.mainDb());
    } catch (const Sql::Error& e) {
        Dialogs::error(e.message());
        return;
    }
    Dialogs::showMessage(QStringLiteral("完了しました。"));
}

void MainMenu::HomePageClick()
{
    const QString site = InstallSettings(m_dm.BaseFolder).address(QStringLiteral("Maker/Site"));
    // Nothing opens when no maker site is configured. Otherwise "/quira/" is appended to the
    // configured address.
    if (!site.isEmpty()) Shell::openUrl(site + QStringLiteral("/quira/"));
}

void MainMenu::ManualClick(const QString& key) { InstallSettings(m_dm.BaseFolder).openManual(key); }

void MainMenu::UpdateClick()
{
    if (!Dialogs::ask(QStringLiteral("バージョンアップを実行しますか。"), Dialogs::Icon::Information)) return;
    const InstallSettings ini(m_dm.BaseFolder);
    // An update needs both the updater address and the program address. Without either, the method
    // returns with no message.
    if (ini.address(QStringLiteral("Update/UpdaterUrl")).isEmpty() || ini.address(QStringLiteral("Update/ProgramUrl")).isEmpty())
        return;
    const QString failed = QStringLiteral("バージョンアップが正常に出来ませんでした。");
    // BaseFolder is joined with no separator, so it must already end in one.
    const QString updater = m_dm.BaseFolder + QStringLiteral("pexan.exe");
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString tooLarge;
    // The download is checked against the configured hash. `tooLarge` receives an extra reason
    // that is appended to the failure message.
    const bool fetched = VerifiedDownload::fetch(setting(QStringLiteral("Update/UpdaterUrl")), updater,
                                                 setting(QStringLiteral("Update/UpdaterSha256")), &tooLarge);
    QApplication::restoreOverrideCursor();
    if (!fetched) {
        Dialogs::showMessage(tooLarge.isEmpty() ? failed : failed + QStringLiteral("\r\n") + tooLarge);
        return;
    }
    // The updater fetches the program file from the address it is given.
    const QStringList arguments{setting(QStringLiteral("Update/ProgramUrl")), QString()};
    // The updater runs in BaseFolder with the program address and an empty second argument.
    if (!Shell::startProgram(updater, arguments, m_dm.BaseFolder)) {
        Dialogs::showMessage(failed);
        return;
    }
    // The main window closes only after the updater has started.
    m_main.widget()->close();
}

void MainMenu::RemoteClick()
{
    if (!Dialogs::ask(QStringLiteral("リモートメンテナンスが出来ます。\n"
                                     "①　セキュリティーの警告が出たら”許可”を選んでください。\n"
                                     "②　使用中のIDとパスワードを連絡してください。"),
                      Dialogs::Icon::Information))
        return;
    const QString tool = m_dm.BaseFolder + QStringLiteral("TeamViewerQS.exe");
    const QString sha = setting(QStringLiteral("Remote/ToolSha256"));
    // A tool already in place is started only when it is the configured one.
    if (!VerifiedDownload::matches(tool, sha)) {
        // Without a download address, a missing or mismatching tool stops the method without a
        // message.
        if (InstallSettings(m_dm.BaseFolder).address(QStringLiteral("Remote/ToolUrl")).isEmpty()) return;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        QString tooLarge;
        const bool fetched = VerifiedDownload::fetch(setting(QStringLiteral("Remote/ToolUrl")), tool, sha, &tooLarge);
        QApplication::restoreOverrideCursor();
        if (!fetched) {
            const QString failed = QStringLiteral("メンテナンスツールが正常に出来ませんでした。");
            Dialogs::showMessage(tooLarge.isEmpty() ? failed : failed + QStringLiteral("\r\n") + tooLarge);
            return;
        }
    }
    // Starting the tool is attempted both when it was already in place and when it has just been
    // downloaded.
    if (!Shell::startProgram(tool, {}, m_dm.BaseFolder))
        Dialogs::showMessage(QStringLiteral("リモートメンテナンスが出来ませんでした。"));
}

void MainMenu::TestTransactionClick()
{
    if (!libraryReady()) return;
    // The test window lives on the stack and is destroyed when the method returns.
    TtestFM window(m_dm, m_main.widget());
    m_main.showFeature(&window);
}

void MainMenu::RevealTestButtons()
{
    m_main.testTransactionButton()->setVisible(true);
    // Button45 is found by its text, which buildTab2 set to "Button45".
    if (QAbstractButton* b = button(1, QStringLiteral("Button45"))) b->setVisible(true);
}

void MainMenu::RevealConversion()
{
    // The caption must match the text given to the button in buildTab4.
    if (QAbstractButton* b = button(3, QStringLiteral("改訂6版⇒7版に変換"))) b->setVisible(true);
}

void MainMenu::RevealRepair2()
{
    // The lookup uses the full-width "２" exactly as in buildTab4.
    if (QAbstractButton* b = button(3, QStringLiteral("データ修復２"))) b->setVisible(true);
}

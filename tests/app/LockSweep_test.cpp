// No open window keeps another workstation from writing. With more than a
// page of rows in every table of the shared file, each window the main menu
// opens is opened, left to settle, and then worked: Enter in its entry
// fields, a click on each of its grids' column titles, each selection of its
// lists and a press of each of its buttons (questions answered No, file
// choosers cancelled, a window a button opens shown and then closed). After
// each step a second connection, standing for another workstation, must get
// BEGIN IMMEDIATE, write and commit with half a second of busy timeout: a
// statement left open by the window would hold the file's shared lock and
// make that commit wait for good.
#include "app/EveryWindow.h"
#include "app/MenuFixture.h"
#include "platform/Shell.h"
#include "platform/report/KeyedRowSource.h"
#include "platform/report/Report.h"
#include "platform/report/ReportPreview.h"
#include "reports/U_Daicyo_Prt.h"
#include "reports/U_Syukei01.h"
#include "reports/U_Syukei06.h"
#include "support/TempFolder.h"

#include <QAbstractButton>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QSpinBox>
#include <QDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

using everywindow::allCaptions;
using everywindow::deliver;
using everywindow::openWindow;

constexpr int kRows = 600;   // more than two pages of every table

// More than a page of rows in every table of the shared file, consistent
// enough for the windows to work on: books, borrowers, open and returned
// loans, reservations, masters and settings rows.
void fill(QSqlDatabase db)
{
    Sql::Transaction tx(db);
    const QString rows = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<%1) ").arg(kRows);
    for (const char* sql : {
             "INSERT INTO Book (BOOK_ID, tourokubi, syomei1, syomei2, cyosya1, syuppansya, kakaku, seikyu, NDC_ID, HKN_ID, "
             "ZAIGEN_ID, UKEIRE_ID, kashidashiF, yoyakuF, kintaiF, heikaF, tenkenF, haikiF, key1, key2, ISBN, sakujoF) "
             "SELECT 1000+i, date('2020-04-01', '+' || (i*3) || ' days') || ' 00:00:00', 'シリーズ' || (i%7), '本' || i, "
             "'著者' || (i%40), '出版社' || (i%9), 1000+i, '913/ア', (i%10)*100+13, 1, 1, 1, 0, 0, 0, 0, 0, "
             "CASE WHEN i%50=0 THEN 1 ELSE 0 END, 'ホン', 'チョシャ', '', 0 FROM n",
             "INSERT INTO Book2 (BOOK2_ID, syomei2, HKN_ID2, ZAIGEN_ID2, UKEIRE_ID2) SELECT i, '新しい本' || i, 1, 1, 1 FROM n",
             "INSERT INTO Name (NAME_ID, seito_No, sex, NAME, mihenkyakuSU, syozoku_ID) "
             "SELECT printf('%06d', 100000+i), printf('%d%02d%02d', 1+(i-1)/100, 1+((i-1)%100)/20, 1+(i-1)%20), i%2, "
             "'利用者' || i, 0, 1 FROM n",
             "INSERT INTO kashibo (BOOK_ID, NAME_ID, seitoNo, kashidashibi, henkyakuyotei, kashiFlg, henkyakubi, ISBN_ID) "
             "SELECT 1000 + (i*7)%600 + 1, printf('%06d', 100000 + (i*13)%600 + 1), NULL, "
             "date('2024-01-10', '+' || (i%150) || ' days'), date('2024-01-24', '+' || (i%150) || ' days'), "
             "CASE WHEN i<=300 THEN '1' ELSE '0' END, "
             "CASE WHEN i<=300 THEN NULL ELSE date('2024-01-20', '+' || (i%150) || ' days') END, '' FROM n",
             "INSERT INTO yoyaku (Book_ID, yoyaku_No, Name_ID, Seito_No, Name, yoyakubi, ISBN_ID, yoyakuDTime) "
             "SELECT 1000+i, 1, printf('%06d', 100000+i), NULL, '利用者' || i, '2024-05-02', '', '2024-05-02 10:00:00' FROM n WHERE i<=300",
             "INSERT OR IGNORE INTO NDC (NDC_ID, NDC) SELECT i, '分類' || i FROM n",
             "INSERT OR IGNORE INTO HKN (HKN_ID, HKN) SELECT i, '場所' || i FROM n",
             "INSERT OR IGNORE INTO ZAIGEN (ZAIGEN_ID, ZAIGEN) SELECT i, '財源' || i FROM n",
             "INSERT OR IGNORE INTO UKEIRE (UKEIRE_ID, UKEIRE) SELECT i, '受入先' || i FROM n",
             "INSERT OR IGNORE INTO SYOZOKU (SYOZOKU_ID, SYOZOKU) SELECT i, '所属' || i FROM n",
             "INSERT OR IGNORE INTO ColorTbl (ID, colorCD) SELECT i, 16777215 FROM n",
             "INSERT OR IGNORE INTO WK01 (BOOK_ID, syomei) SELECT 1000+i, '本' || i FROM n",
             "INSERT OR IGNORE INTO Reg (ID, A1, N1) SELECT 1000+i, '', 0 FROM n",
         })
        Sql::exec(db, rows + QString::fromUtf8(sql));
    Sql::runScript(db, QStringLiteral(
        "UPDATE kashibo SET seitoNo=(SELECT seito_No FROM Name WHERE Name.NAME_ID=kashibo.NAME_ID);"
        "UPDATE yoyaku SET Seito_No=(SELECT seito_No FROM Name WHERE Name.NAME_ID=yoyaku.Name_ID);"
        "UPDATE Book SET kashidashiF=1 WHERE BOOK_ID IN (SELECT BOOK_ID FROM kashibo WHERE kashiFlg='1');"
        "UPDATE Book SET yoyakuF=1 WHERE BOOK_ID IN (SELECT Book_ID FROM yoyaku);"
        "UPDATE Name SET mihenkyakuSU=(SELECT COUNT(*) FROM kashibo k WHERE k.NAME_ID=Name.NAME_ID AND k.kashiFlg='1');"
        "CREATE TABLE OtherWorkstation (n INTEGER);"));
    tx.commit();
    for (const QString& table : db.tables())
        if (table != QLatin1String("OtherWorkstation") && !table.startsWith(QLatin1String("sqlite_"))) {
            EXPECT_GT(Sql::scalar(db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt(), 256) << table.toStdString();
        }
}

// Another workstation's write on the shared file, waiting at most half a
// second for a lock held here. Empty when it committed, else why not.
QString otherWorkstationWrites(const QString& file)
{
    sqlite3* db = nullptr;
    QString failure;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        failure = QString::fromUtf8(sqlite3_errmsg(db));
    } else {
        sqlite3_busy_timeout(db, 500);
        char* err = nullptr;
        if (sqlite3_exec(db, "BEGIN IMMEDIATE; INSERT INTO OtherWorkstation (n) VALUES (1); COMMIT;", nullptr, nullptr, &err)
            != SQLITE_OK) {
            failure = QString::fromUtf8(err ? err : "?");
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        sqlite3_free(err);
    }
    sqlite3_close(db);
    return failure;
}

bool closesWindow(const QAbstractButton* b)
{
    const QString t = b->text();
    return t.contains(QStringLiteral("閉じる")) || t.contains(QStringLiteral("終了")) ||
           t.contains(QStringLiteral("戻る")) || t.contains(QStringLiteral("キャンセル"));
}

void settle()
{
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    QTest::qWait(20);
    QApplication::processEvents();
}

// Every document of more than a page is shown while it is still laid out, a
// record per event, its rows read a few at a time: the checks after a step
// meet previews halfway through their documents.
struct LayingOutPace {
    LayingOutPace()
    {
        report::Report::setPace({0, 0, 1});
        report::KeyedRowSource::setSliceRows(8);
    }
    ~LayingOutPace()
    {
        report::Report::setPace({});
        report::KeyedRowSource::setSliceRows(0);
    }
};

class LockSweep : public ::testing::TestWithParam<QString> {};

TEST_P(LockSweep, AnotherWorkstationCommitsBesideTheWindow)
{
    const QString caption = GetParam();
    SCOPED_TRACE(caption.toStdString());
    TempFolder out;
    MenuFixture f;
    fill(f.db());
    everywindow::keepServicesLocal(f.dm().BaseFolder);
    Shell::ScopedHook desktop([](const Shell::Call&) { return true; });
    f.dialogs.byDefault(Dialogs::Answer::No);
    const QString file = f.dm().DataFolder + QStringLiteral("QuiraData.db3");

    QStringList held;   // the steps after which the other workstation could not commit
    auto check = [&](const QString& after) {
        settle();
        const QString failure = otherWorkstationWrites(file);
        // The transaction test window holds a transaction open between its
        // buttons on purpose; its commit button then frees the file.
        if (caption == QLatin1String("TestTransaction") && after == QLatin1String("button StartTrransaction")) return;
        if (!failure.isEmpty()) held << after + QStringLiteral(" (") + failure + u')';
    };
    // A window a button opens is shown, checked and closed; a preview also
    // while it goes on laying out its document.
    const LayingOutPace pace;
    f.dialogs.execByDefault([&](QDialog* d) {
        d->show();
        check(QStringLiteral("showing ") + QString::fromLatin1(d->metaObject()->className()));
        if (auto* preview = qobject_cast<report::ReportPreview*>(d))
            for (int i = 0; i < 3 && !preview->complete(); ++i) check(QStringLiteral("a preview laying out its pages"));
        d->reject();
        return int(QDialog::Rejected);
    });

    check(QStringLiteral("the main window alone"));
    const QPointer<QDialog> window = openWindow(caption, f.dm(), f.main.get());
    ASSERT_FALSE(window.isNull());
    check(QStringLiteral("opening"));

    for (QTableView* grid : window->findChildren<QTableView*>()) {
        const int columns = grid->model() ? grid->model()->columnCount() : 0;
        for (int c = 0; c < qMin(columns, 3); ++c) {
            QPointer<QTableView> g = grid;
            deliver([g, c] {
                if (g) emit g->horizontalHeader()->sectionClicked(c);
            });
            check(QStringLiteral("sorting %1 by column %2").arg(grid->objectName()).arg(c));
            if (!window) break;
        }
        if (!window) break;
        deliver([grid] { grid->scrollToBottom(); });
        check(QStringLiteral("scrolling %1").arg(grid->objectName()));
    }
    if (window) {
        QList<QPointer<QLineEdit>> fields;
        for (QLineEdit* e : window->findChildren<QLineEdit*>()) fields.append(e);
        for (const QPointer<QLineEdit>& e : fields) {
            if (!e || !e->isEnabled() || e->isReadOnly() || !e->isVisible()) continue;
            deliver([e] {
                if (!e) return;
                e->setText(QStringLiteral("1001"));
                QTest::keyClick(e, Qt::Key_Return);
            });
            check(QStringLiteral("Enter in ") + e->objectName());
        }
    }
    if (window) {
        QList<QPointer<QComboBox>> lists;
        for (QComboBox* c : window->findChildren<QComboBox*>()) lists.append(c);
        for (const QPointer<QComboBox>& c : lists) {
            if (!c || !c->isEnabled() || c->count() < 2) continue;
            deliver([c] {
                if (c) c->setCurrentIndex((c->currentIndex() + 1) % c->count());
            });
            check(QStringLiteral("choosing in ") + c->objectName());
        }
    }
    if (window) {
        QList<QPointer<QAbstractButton>> buttons;
        for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
            if (!closesWindow(b)) buttons.append(b);
        for (const QPointer<QAbstractButton>& b : buttons) {
            if (!b || !b->isEnabled() || !b->isVisible()) continue;
            const QString text = b->text();
            deliver([b] {
                if (b) b->click();
            });
            check(QStringLiteral("button ") + text);
        }
    }
    deliver([&] {
        if (window) window->close();
    });
    delete window.data();
    check(QStringLiteral("closing"));
    EXPECT_TRUE(held.isEmpty()) << "another workstation could not commit after: "
                                << held.join(QStringLiteral("; ")).toStdString();
}

// The desk of another workstation, a real process of its own, lends and
// returns a book round after round while this workstation opens every window
// the menu has: no lending and no return is refused for a lock.
TEST(LockSweepDesk, AnotherWorkstationLendsAndReturnsWhileEveryWindowOpens)
{
    MenuFixture f;
    f.dm().setHeadValue(QStringLiteral("PM1"), 14);
    f.dm().setHeadValue(QStringLiteral("kashisuu"), 10);
    fill(f.db());
    const QString user =
        Sql::scalar(f.db(), QStringLiteral("SELECT seito_No FROM Name WHERE mihenkyakuSU=0 ORDER BY NAME_ID LIMIT 1")).toString();
    const QString book = Sql::scalar(f.db(), QStringLiteral("SELECT BOOK_ID FROM Book WHERE kashidashiF=0 AND yoyakuF=0 "
                                                            "AND haikiF=0 ORDER BY BOOK_ID LIMIT 1"))
                             .toString();
    ASSERT_FALSE(user.isEmpty());
    ASSERT_FALSE(book.isEmpty());
    const auto loans = [&] {
        return Sql::scalar(f.db(), QStringLiteral("SELECT COUNT(*) FROM kashibo WHERE BOOK_ID=?"), {book.toLongLong()}).toInt();
    };
    const int loansBefore = loans();
    // The other workstation's program folder: its own work database, the
    // same data folder.
    TempFolder other;
    ASSERT_TRUE(QFile::copy(f.dm().BaseFolder + QStringLiteral("HM.db3"), other.path() + QStringLiteral("HM.db3")));

    QProcess desk;
    desk.start(QStringLiteral(QUIRA_ACTION_CHILD), {QStringLiteral("desk"), other.path(), user + u':' + book});
    ASSERT_TRUE(desk.waitForStarted());
    QByteArray said;
    while (!said.contains("READY") && desk.state() == QProcess::Running && desk.waitForReadyRead(60000))
        said += desk.readAllStandardOutput();
    ASSERT_TRUE(said.contains("READY")) << said.constData() << desk.readAllStandardError().constData();

    Shell::ScopedHook desktop([](const Shell::Call&) { return true; });
    f.dialogs.byDefault(Dialogs::Answer::No);
    f.dialogs.execByDefault([](QDialog* d) {
        d->show();
        settle();
        return int(QDialog::Rejected);
    });
    for (const QString& caption : allCaptions()) {
        SCOPED_TRACE(caption.toStdString());
        const QPointer<QDialog> window = openWindow(caption, f.dm(), f.main.get());
        ASSERT_FALSE(window.isNull());
        settle();
        for (QTableView* grid : window->findChildren<QTableView*>()) grid->scrollToBottom();
        // Open longer than the desk waits for a lock.
        QTest::qWait(700);
        deliver([&] {
            if (window) window->close();
        });
        delete window.data();
    }

    QFile stop(other.path() + QStringLiteral("stop-desk"));
    ASSERT_TRUE(stop.open(QIODevice::WriteOnly));
    stop.close();
    ASSERT_TRUE(desk.waitForFinished(120000));
    said += desk.readAllStandardOutput();
    const QString messages = QString::fromUtf8(desk.readAllStandardError());
    EXPECT_EQ(desk.exitCode(), 0);
    const QRegularExpressionMatch done =
        QRegularExpression(QStringLiteral("DONE rounds=(\\d+) refused=(\\d+)")).match(QString::fromUtf8(said));
    ASSERT_TRUE(done.hasMatch()) << said.constData();
    const int rounds = done.captured(1).toInt();
    EXPECT_GE(rounds, 1);
    RecordProperty("rounds", rounds);
    EXPECT_EQ(done.captured(2).toInt(), 0) << "lendings or returns refused; the desk said: " << messages.toStdString();
    EXPECT_FALSE(messages.contains(QStringLiteral("message:"))) << messages.toStdString();
    EXPECT_EQ(loans(), loansBefore + rounds);
}

// The long documents (the personal record of every borrower, the title
// ranking with names, the ledger of every book) are shown from their first
// page and laid out between the preview's events, their rows read in
// slices: after every step of that, another workstation commits.
TEST(LockSweepLongPreviews, AnotherWorkstationCommitsWhileTheDocumentIsLaidOut)
{
    MenuFixture f;
    fill(f.db());
    const QString file = f.dm().DataFolder + QStringLiteral("QuiraData.db3");
    const LayingOutPace pace;
    QStringList held;
    QString current;
    int previews = 0;
    f.dialogs.execByDefault([&](QDialog* d) {
        auto* preview = qobject_cast<report::ReportPreview*>(d);
        EXPECT_NE(preview, nullptr) << current.toStdString();
        if (!preview) return int(QDialog::Rejected);
        ++previews;
        d->show();
        EXPECT_FALSE(preview->complete()) << current.toStdString();
        const int first = preview->shownPages();
        EXPECT_GE(first, 1) << current.toStdString();
        for (int step = 0; step < 40 && !preview->complete(); ++step) {
            QApplication::processEvents();
            const QString failure = otherWorkstationWrites(file);
            if (!failure.isEmpty()) held << QStringLiteral("%1 step %2 (%3)").arg(current).arg(step).arg(failure);
        }
        EXPECT_FALSE(preview->complete()) << current.toStdString() << ": still laying out after the steps";
        EXPECT_GT(preview->shownPages(), first) << current.toStdString();
        return int(QDialog::Rejected);
    });
    const QDate from(2024, 1, 1), to(2024, 12, 31);
    {
        current = QStringLiteral("personal record");
        TSyukei06 w(f.dm());
        w.FormActivate();
        w.userFrom()->setText(QStringLiteral("00000"));
        w.userTo()->setText(QStringLiteral("99999"));
        w.dateFrom()->setDate(from);
        w.dateTo()->setDate(to);
        deliver([&] { w.Button1Click(); });
    }
    {
        current = QStringLiteral("title ranking with names");
        Tsyukei01 w(f.dm());
        w.FormShow();
        w.dateFrom()->setDate(from);
        w.dateTo()->setDate(to);
        w.minimum()->setValue(1);
        w.rangeChoice()->button(0)->setChecked(true);
        w.names()->button(1)->setChecked(true);
        deliver([&] { w.Button1Click(); });
    }
    {
        current = QStringLiteral("ledger of every book");
        TDaicyo_Prt w(f.dm());
        w.rangeKind()->button(0)->setChecked(true);
        w.RadioGroup1Click(0);
        w.discarded()->button(0)->setChecked(true);
        w.numberFrom()->setText(QStringLiteral("1"));
        w.numberTo()->setText(QStringLiteral("9999999"));
        deliver([&] { w.Button1Click(); });
    }
    EXPECT_EQ(previews, 3);
    EXPECT_TRUE(held.isEmpty()) << "another workstation could not commit: " << held.join(QStringLiteral("; ")).toStdString();
    EXPECT_EQ(otherWorkstationWrites(file), QString()) << "after the previews closed";
}

// Test names must be ASCII: the window's place among the captions.
std::string nameOf(const ::testing::TestParamInfo<QString>& info)
{
    return "window" + std::to_string(allCaptions().indexOf(info.param));
}

INSTANTIATE_TEST_SUITE_P(EveryMenuWindow, LockSweep, ::testing::ValuesIn(allCaptions()), nameOf);

} // namespace

// Another workstation holds a write transaction (a file being loaded, a
// batch change) while each window of the main menu opens here: the window
// reads its lists as it would with the file free, and writes nothing when
// it has nothing to write. A window that must write to open says that the
// data is in use elsewhere, stays open, and writes once the lock is gone.
#include "app/EveryWindow.h"
#include "app/MenuFixture.h"
#include "platform/Failure.h"
#include "platform/Shell.h"
#include "support/OtherWorkstation.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QPointer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <gtest/gtest.h>

namespace {

using everywindow::allCaptions;
using everywindow::deliver;
using everywindow::openWindow;

// A short wait for the lock: a window that waits for it fails fast.
class ShortBusyTimeout {
public:
    ShortBusyTimeout() : m_saved(TDM::busyTimeout()) { TDM::setBusyTimeout(200); }
    ~ShortBusyTimeout() { TDM::setBusyTimeout(m_saved); }
private:
    int m_saved;
};

// The other workstation's write transaction, held until release().
class HeldWrite {
public:
    explicit HeldWrite(const QString& file)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kName);
        db.setDatabaseName(file);
        EXPECT_TRUE(db.open());
        QSqlQuery q(db);
        for (const char* sql : {"CREATE TABLE IF NOT EXISTS Other (n INTEGER)", "BEGIN IMMEDIATE", "INSERT INTO Other VALUES (1)"})
            EXPECT_TRUE(q.exec(QString::fromLatin1(sql))) << q.lastError().text().toStdString();
    }
    ~HeldWrite() { release(); }
    void release()
    {
        if (!QSqlDatabase::contains(kName)) return;
        {
            QSqlDatabase db = QSqlDatabase::database(kName, false);
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            db.close();
        }
        QSqlDatabase::removeDatabase(kName);
    }
private:
    static inline const QString kName = QStringLiteral("other-workstation-writing");
};

// What an opened window shows: the rows of each of its grids and the messages said.
struct Opened {
    QList<int> rows;
    QStringList messages;
};

Opened open(MenuFixture& f, const QString& caption, const std::function<void(QDialog*)>& whileOpen = {})
{
    f.dialogs.clearShown();
    Opened o;
    const QPointer<QDialog> window = openWindow(caption, f.dm(), f.main.get());
    EXPECT_FALSE(window.isNull());
    if (!window) return o;
    for (QTableView* grid : window->findChildren<QTableView*>())
        o.rows << (grid->model() ? grid->model()->rowCount() : -1);
    o.messages = f.dialogs.texts();
    if (whileOpen) whileOpen(window);
    deliver([&] {
        if (window) window->close();
    });
    delete window.data();
    return o;
}

class OpeningUnderLock : public ::testing::TestWithParam<QString> {};

TEST_P(OpeningUnderLock, TheWindowReadsItsListsWhileAnotherWorkstationWrites)
{
    const QString caption = GetParam();
    SCOPED_TRACE(caption.toStdString());
    const ShortBusyTimeout shortWait;
    MenuFixture f;
    Sql::runScript(f.db(), QStringLiteral(
        "INSERT INTO Book (BOOK_ID, syomei2, HKN_ID, ZAIGEN_ID, UKEIRE_ID, tourokubi, kashidashiF, yoyakuF, kintaiF, heikaF,"
        " tenkenF, haikiF) VALUES (1, '一', 1, 1, 1, '2024-04-01', 0, 0, 0, 0, 0, 0);"
        "INSERT INTO Book (BOOK_ID, syomei2, HKN_ID, ZAIGEN_ID, UKEIRE_ID, tourokubi, kashidashiF, yoyakuF, kintaiF, heikaF,"
        " tenkenF, haikiF) VALUES (2, '二', 1, 1, 1, '2024-04-02', 1, 0, 0, 0, 0, 0);"
        "INSERT INTO Name (NAME_ID, seito_No, NAME, mihenkyakuSU, syozoku_ID) VALUES ('240001', '10101', '青木 一郎', 1, 1);"
        "INSERT INTO kashibo (BOOK_ID, NAME_ID, seitoNo, kashidashibi, henkyakuyotei, kashiFlg)"
        " VALUES (2, '240001', '10101', '2024-05-01', '2024-05-15', '1');"));
    everywindow::keepServicesLocal(f.dm().BaseFolder);
    Shell::ScopedHook desktop([](const Shell::Call&) { return true; });
    f.dialogs.byDefault(Dialogs::Answer::No);
    f.dialogs.execByDefault([](QDialog*) { return int(QDialog::Rejected); });
    const QString file = f.dm().DataFolder + QStringLiteral("QuiraData.db3");

    const Opened free = open(f, caption);
    HeldWrite other(file);
    const Opened held = open(f, caption, [&](QDialog*) {
        // Once the lock is gone the window still works: here, nothing of
        // it holds the file.
        other.release();
        EXPECT_EQ(otherConnectionCommits(file), QString());
    });
    EXPECT_EQ(held.rows, free.rows) << "its lists were not read";
    // With nothing to repair no window has a reason to write as it opens.
    EXPECT_EQ(held.messages.join(u'|').toStdString(), free.messages.join(u'|').toStdString());

    // A book without its lending flag: a window that repairs it as it opens
    // says that the data is in use elsewhere, and makes the repair at its
    // next opening once the lock is gone.
    Sql::exec(f.db(), QStringLiteral("UPDATE Book SET kashidashiF = NULL WHERE BOOK_ID = 1"));
    HeldWrite again(file);
    const Opened repairHeld = open(f, caption);
    again.release();
    QStringList said;
    for (const QString& m : repairHeld.messages)
        if (!free.messages.contains(m)) said << m;
    for (const QString& m : said)
        EXPECT_TRUE(m.contains(Failure::sentence(Failure::Kind::Locked))) << "said under the lock: " << m.toStdString();
    if (caption == QStringLiteral("図書登録・変更")) EXPECT_EQ(said.size(), 1);
    const Opened afterwards = open(f, caption);
    EXPECT_EQ(afterwards.messages.join(u'|').toStdString(), free.messages.join(u'|').toStdString());
    if (!said.isEmpty())
        EXPECT_EQ(Sql::scalar(f.db(), QStringLiteral("SELECT COUNT(*) FROM Book WHERE kashidashiF IS NULL")).toInt(), 0);
}

std::string nameOf(const ::testing::TestParamInfo<QString>& info)
{
    return "window" + std::to_string(allCaptions().indexOf(info.param));
}

INSTANTIATE_TEST_SUITE_P(EveryMenuWindow, OpeningUnderLock, ::testing::ValuesIn(allCaptions()), nameOf);

} // namespace

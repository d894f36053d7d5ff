// Every window the main menu registers, opened while another workstation
// holds the shared main database (then this workstation's work database)
// under an exclusive lock: every enabled button is pressed and every entry
// field answered with Enter, questions answered Yes and file choosers given
// a real path. The program goes on, each action that met the lock says so,
// the window is put back, and the locked file is untouched and sound. Then
// once more without a lock, every file chooser answering a folder that does
// not exist: the program goes on and the main file stays sound.
#include "app/EveryWindow.h"
#include "app/MenuFixture.h"
#include "platform/Shell.h"
#include "platform/report/ReportPreview.h"
#include "support/TempFolder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QHash>
#include <QLineEdit>
#include <QPointer>
#include <QSqlDriver>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <sqlite3.h>
#include <vector>

namespace {

using everywindow::allCaptions;
using everywindow::deliver;
using everywindow::factoryOf;

// Which file another workstation holds; Nothing: no lock, but every file
// chooser answers a path in a folder that does not exist.
enum class Locked { Main, Work, Nothing };

const char* lockName(Locked l)
{
    return l == Locked::Main ? "MainLocked" : l == Locked::Work ? "WorkLocked" : "UnwritableOutput";
}

sqlite3* handleOf(QSqlDatabase db)
{
    const QVariant v = db.driver() ? db.driver()->handle() : QVariant();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0) return nullptr;
    return *static_cast<sqlite3* const*>(v.constData());
}

// A short busy timeout that also counts how often a statement met the lock.
int countingBusyHandler(void* counter, int tries)
{
    if (tries == 0) ++*static_cast<int*>(counter);
    if (tries >= 3) return 0;
    QThread::msleep(2);
    return 1;
}

QByteArray contents(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Another workstation's connection holding the file's exclusive lock.
class Locker {
public:
    explicit Locker(const QString& file)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kName);
        db.setDatabaseName(file);
        EXPECT_TRUE(db.open());
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(QStringLiteral("BEGIN EXCLUSIVE")));
    }
    ~Locker()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(kName, false);
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            db.close();
        }
        QSqlDatabase::removeDatabase(kName);
    }

private:
    inline static const QString kName = QStringLiteral("other-workstation");
};

QString integrityOf(const QString& file)
{
    const QString name = QStringLiteral("integrity-check");
    QString result;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        if (db.open()) result = Sql::scalar(db, QStringLiteral("PRAGMA integrity_check")).toString();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}

bool closesWindow(const QAbstractButton* b)
{
    const QString t = b->text();
    return t.contains(QStringLiteral("閉じる")) || t.contains(QStringLiteral("終了")) ||
           t.contains(QStringLiteral("戻る")) || t.contains(QStringLiteral("キャンセル"));
}

QString enabledState(const QList<QPointer<QAbstractButton>>& buttons)
{
    QString s;
    for (const auto& b : buttons) s += !b ? u'-' : b->isEnabled() ? u'1' : u'0';
    return s;
}

struct Case {
    QString caption;
    Locked locked;
    friend void PrintTo(const Case& c, std::ostream* os)
    {
        *os << c.caption.toStdString() << " (" << lockName(c.locked) << ")";
    }
};

// Every registered window, with each of the two files locked.
std::vector<Case> allCases()
{
    std::vector<Case> cases;
    for (const QString& caption : allCaptions())
        for (Locked locked : {Locked::Main, Locked::Work, Locked::Nothing}) cases.push_back({caption, locked});
    return cases;
}

class FaultInjection : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        m_savedTimeout = TDM::busyTimeout();
        TDM::setBusyTimeout(20);
    }
    void TearDown() override { TDM::setBusyTimeout(m_savedTimeout); }

    int m_savedTimeout = 0;
};

// A little of everything, so that the handlers find rows to work on.
void seed(QSqlDatabase db)
{
    Sql::exec(db, QStringLiteral("INSERT INTO Book (BOOK_ID, syomei2, ISBN, tourokubi, HKN_ID, ZAIGEN_ID, UKEIRE_ID, "
                                 "NDC_ID, kashidashiF, yoyakuF, kintaiF, haikiF) "
                                 "VALUES (1001, '走れメロス', '9784101006048', '2024-01-15 00:00:00', 1, 1, 1, 913, 1, 0, 0, 0)"));
    Sql::exec(db, QStringLiteral("INSERT INTO Book (BOOK_ID, syomei2, tourokubi, HKN_ID, kashidashiF, yoyakuF, kintaiF, "
                                 "haikiF) VALUES (1002, '坊っちゃん', '2024-02-01 00:00:00', 1, 0, 0, 0, 0)"));
    Sql::exec(db, QStringLiteral("INSERT INTO Name (NAME_ID, seito_No, NAME, mihenkyakuSU) "
                                 "VALUES ('100001', '10101', '山田太郎', 1)"));
    Sql::exec(db, QStringLiteral("INSERT INTO kashibo (BOOK_ID, NAME_ID, seitoNo, kashidashibi, henkyakuyotei, kashiFlg) "
                                 "VALUES (1001, '100001', '10101', '2024-06-01 00:00:00', '2024-06-15 00:00:00', '1')"));
}

TEST_P(FaultInjection, EveryActionReportsItsFailureAndGoesOn)
{
    const auto [caption, locked] = GetParam();
    SCOPED_TRACE(caption.toStdString());
    TempFolder out;
    MenuFixture f;
    seed(f.db());
    everywindow::keepServicesLocal(f.dm().BaseFolder);
    Shell::ScopedHook desktop([](const Shell::Call&) { return true; });
    const QString chosen = locked == Locked::Nothing ? out.path() + QStringLiteral("missing/") : out.path();
    f.dialogs.byDefault(Dialogs::Answer::Yes, chosen + QStringLiteral("chosen.csv"), chosen);

    int busy = 0;
    for (QSqlDatabase db : {f.dm().mainDb(), f.dm().hmDb()})
        if (sqlite3* h = handleOf(db)) sqlite3_busy_handler(h, countingBusyHandler, &busy);

    const QString file = locked == Locked::Work ? f.dm().BaseFolder + QStringLiteral("HM.db3")
                                                : f.dm().DataFolder + QStringLiteral("QuiraData.db3");
    // The lock of this case, if any; the file stays as it was under a lock.
    auto lockIfAny = [&](std::optional<Locker>& other) {
        if (locked != Locked::Nothing) other.emplace(file);
    };
    auto expectUnchanged = [&](const QByteArray& before, const char* when) {
        if (locked != Locked::Nothing) {
            EXPECT_EQ(contents(file), before) << "the locked file was changed " << when;
        }
    };
    QStringList silent;
    QStringList notPutBack;
    // One action: a lock it met must have been reported, and the window's
    // buttons and the cursor put back as they were.
    auto act = [&](const QString& what, const QList<QPointer<QAbstractButton>>& buttons,
                   const std::function<void()>& action) {
        const int busyBefore = busy;
        const int shownBefore = f.dialogs.count();
        const QString state = enabledState(buttons);
        deliver(action);
        if (busy == busyBefore) return;
        if (f.dialogs.count() == shownBefore) silent << what;
        if (enabledState(buttons) != state || QApplication::overrideCursor()) notPutBack << what;
    };
    // Enter in every entry field, then a press of every enabled button.
    auto pressEverything = [&](QWidget* window, const QString& where) {
        QList<QPointer<QAbstractButton>> buttons;
        for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
            if (!closesWindow(b)) buttons.append(b);
        for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
            if (closesWindow(b)) buttons.append(b);
        QList<QPointer<QLineEdit>> fields;
        for (QLineEdit* e : window->findChildren<QLineEdit*>()) fields.append(e);
        for (const QPointer<QLineEdit>& e : fields) {
            if (!e || !e->isEnabled() || e->isReadOnly()) continue;
            act(where + QStringLiteral(": Enter in ") + e->objectName(), buttons, [e] {
                if (!e) return;
                e->setText(QStringLiteral("1001"));
                QTest::keyClick(e, Qt::Key_Return);
            });
        }
        for (const QPointer<QAbstractButton>& b : buttons) {
            if (!b || !b->isEnabled() || b->isHidden()) continue;
            act(where + QStringLiteral(": button ") + b->text(), buttons, [b] {
                if (b) b->click();
            });
        }
    };
    // A window a button opens gets the same treatment, one level deep (a
    // preview is left alone: its print button asks the system's printer
    // dialog).
    bool nestedOn = false;
    f.dialogs.execByDefault([&](QDialog* d) {
        if (!nestedOn || qobject_cast<report::ReportPreview*>(d)) return int(QDialog::Rejected);
        nestedOn = false;
        d->show();
        pressEverything(d, d->metaObject()->className());
        if (d->isVisible()) d->reject();
        nestedOn = true;
        return d->result();
    });

    QPointer<QDialog> window;
    auto open = [&] {
        window = factoryOf(caption)(f.dm(), f.main.get());
        window->show();
    };
    auto close = [&] {
        deliver([&] {
            if (window) window->close();
        });
        delete window.data();
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    };

    // Opening under the lock: the window may refuse to open, but says so.
    QByteArray before = contents(file);
    ASSERT_FALSE(before.isEmpty());
    {
        std::optional<Locker> other;
        lockIfAny(other);
        act(QStringLiteral("opening"), {}, open);
        close();
        expectUnchanged(before, "while opening");
    }

    // Opened before the lock is taken: every field and button under the lock.
    deliver(open);
    ASSERT_FALSE(window.isNull()) << "the window does not open without a lock";
    before = contents(file);
    {
        std::optional<Locker> other;
        lockIfAny(other);
        nestedOn = true;
        pressEverything(window, QStringLiteral("window"));
        nestedOn = false;
        act(QStringLiteral("closing"), {}, close);
        expectUnchanged(before, "by the actions");
    }
    EXPECT_TRUE(notPutBack.isEmpty()) << "window not put back after: " << notPutBack.join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(silent.isEmpty()) << "met the lock without a message: " << silent.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(integrityOf(file), QStringLiteral("ok"));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    for (const QString& text : f.dialogs.texts())
        EXPECT_FALSE(text.contains(QStringLiteral("std::"))) << "a raw exception shown: " << text.toStdString();
}

// Test names must be ASCII: the window's place among the captions.
std::string nameOf(const ::testing::TestParamInfo<Case>& info)
{
    const int index = int(allCaptions().indexOf(info.param.caption));
    return "window" + std::to_string(index) + "_" + lockName(info.param.locked);
}

INSTANTIATE_TEST_SUITE_P(EveryMenuWindow, FaultInjection, ::testing::ValuesIn(allCases()), nameOf);

// The menu's own actions on the shared file, under its lock: each ends with
// the error shown and the file untouched.
TEST(FaultInjectionMenu, OwnActionsUnderALockedMainFileReportAndChangeNothing)
{
    const int saved = TDM::busyTimeout();
    TDM::setBusyTimeout(20);
    {
        MenuFixture f;
        seed(f.db());
        f.dialogs.byDefault(Dialogs::Answer::Yes);
        f.menu().RevealRepair2();
        const QString file = f.dm().DataFolder + QStringLiteral("QuiraData.db3");
        const QByteArray before = contents(file);
        {
            Locker other(file);
            for (const char* caption : {"ISBN(13桁)変換", "データ修復", "データ修復２", "貸出簿のチェック"}) {
                SCOPED_TRACE(caption);
                f.dialogs.clearShown();
                QAbstractButton* b = f.menu().button(3, QString::fromUtf8(caption));
                ASSERT_NE(b, nullptr);
                deliver([b] { b->click(); });
                EXPECT_EQ(f.dialogs.last().icon, Dialogs::Icon::Error) << f.dialogs.texts().join(u'|').toStdString();
                EXPECT_EQ(QApplication::overrideCursor(), nullptr);
            }
            EXPECT_EQ(contents(file), before);
        }
        EXPECT_EQ(integrityOf(file), QStringLiteral("ok"));
    }
    TDM::setBusyTimeout(saved);
}

// The fixture's lock really holds off this workstation's reads and writes.
TEST(FaultInjectionLock, HoldsOffReadersOfEitherFile)
{
    const int saved = TDM::busyTimeout();
    TDM::setBusyTimeout(20);
    {
        MainDbFolder folder;
        TDM& dm = *folder.dm;
        dm.SetDatabase();   // connect again with the short timeout
        for (const auto& [file, db] : {std::pair{dm.DataFolder + QStringLiteral("QuiraData.db3"), dm.mainDb()},
                                       std::pair{dm.BaseFolder + QStringLiteral("HM.db3"), dm.hmDb()}}) {
            Locker other(file);
            EXPECT_THROW(Sql::scalar(db, QStringLiteral("SELECT COUNT(*) FROM sqlite_master")), Sql::Error);
        }
        EXPECT_NO_THROW(Sql::scalar(dm.mainDb(), QStringLiteral("SELECT COUNT(*) FROM sqlite_master")));
    }
    TDM::setBusyTimeout(saved);
}

} // namespace

#include "app/MainMenu.h"
#include "app/TWindows.h"
#include "app/U_Head1.h"
#include "app/U_Main.h"
#include "app/U_PW.h"
#include "app/U_SetPathName.h"
#include "app/U_SetUphoujinmei.h"
#include "app/U_dataBackUpB.h"
#include "data/U_DM.h"
#include "platform/DataSetModel.h"
#include "platform/Sql.h"
#include "support/Bytes.h"
#include "support/FilePermissionsHold.h"
#include "support/LibraryNote.h"
#include "support/ProgramFolder.h"
#include "support/ScriptedDialogs.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QTabWidget>
#include <QTemporaryFile>
#include <QTest>

#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <optional>

namespace {

// Sets a value of the installed work database before the program starts.
// A settings row made here names a library worked with elsewhere before
// (unless `noted` is false: a work database from an earlier release), so
// the data folder it gives makes its new library without a question.
void setHead(const QString& file, const QString& sql, const QVariantList& values = {}, bool noted = true)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("prep"));
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        Sql::exec(db, sql, values);
        if (noted && sql.startsWith(QLatin1String("INSERT INTO head")))
            Sql::exec(db, QStringLiteral("UPDATE head SET DataBaseName = ?"), {earlierLibrary()});
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("prep"));
}

// The program as main() builds it, over the current folder.
struct Program {
    TDM dm;
    TMain main{dm};
    TWindows windows{dm, main};

    // Shows the main window and lets the first activation run.
    void start()
    {
        main.show();
        QApplication::processEvents();
        QApplication::processEvents();
    }
};

// Answers the password prompt with `typed`.
std::function<int(QDialog*)> typePassword(const QString& typed)
{
    return [typed](QDialog* d) {
        auto* pw = qobject_cast<TPW*>(d);
        EXPECT_NE(pw, nullptr) << "expected the password prompt";
        if (!pw) return int(QDialog::Rejected);
        pw->Edit1()->setText(typed);
        return int(QDialog::Accepted);
    };
}

std::function<int(QDialog*)> typeOrganization(const QString& name)
{
    return [name](QDialog* d) {
        auto* dlg = qobject_cast<TSetUphoujinmei*>(d);
        EXPECT_NE(dlg, nullptr) << "expected the organisation-name dialog";
        if (!dlg) return int(QDialog::Rejected);
        dlg->Edit1()->setText(name);
        dlg->Button1Click();
        return int(QDialog::Accepted);
    };
}

TEST(Startup, WorkDatabaseWithoutSettingsTableEndsTheProgram)
{
    ProgramFolder folder;
    setHead(folder.program() + QStringLiteral("HM.db3"), QStringLiteral("DROP TABLE head"));
    ScriptedDialogs dialogs;
    Program p;
    p.start();
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("実行できる環境ではありませんので、終了します。")});
    EXPECT_TRUE(p.dm.Terminated);
    // The program never makes its settings table from nothing.
    EXPECT_FALSE(Sql::tableExists(p.dm.hmDb(), QStringLiteral("head")));
    QApplication::processEvents();
    EXPECT_FALSE(p.main.isVisible());
}

TEST(Startup, FreshStartShowsBannerOrganizationAndDataFolder)
{
    ProgramFolder folder;
    setHead(folder.program() + QStringLiteral("HM.db3"), QStringLiteral("INSERT INTO head (PathName1) VALUES (?)"),
            {folder.data()});
    ScriptedDialogs dialogs;
    dialogs.onExec(typePassword(QStringLiteral("8607"))).onExec(typeOrganization(QStringLiteral("みどり小学校")));
    Program p;
    p.start();
    EXPECT_FALSE(dialogs.failed()) << dialogs.problems().join(u'\n').toStdString();
    EXPECT_FALSE(p.dm.Terminated);
    EXPECT_TRUE(p.main.firstActivationDone());
    EXPECT_EQ(p.main.bannerText(), QStringLiteral("すくすく学校図書館"));
    EXPECT_EQ(p.main.organizationText(), QStringLiteral("みどり小学校"));
    EXPECT_EQ(p.main.dataFolderText(), folder.data());
    EXPECT_EQ(p.main.tabs()->count(), 5);
    EXPECT_EQ(p.main.tabs()->tabText(p.main.tabs()->currentIndex()), QStringLiteral("運営業務"));
    EXPECT_TRUE(QFile::exists(folder.data() + QStringLiteral("QuiraData.db3")));
    // The user-number mode is recorded in the shared data.
    EXPECT_EQ(Sql::scalar(p.dm.mainDb(), QStringLiteral("SELECT N1 FROM Reg WHERE ID=10")).toInt(), 4);

    // Returning from a feature window reconnects without asking again.
    QDialog feature;
    dialogs.onExec([](QDialog*) { return int(QDialog::Accepted); });
    p.main.showFeature(&feature);
    EXPECT_EQ(dialogs.pending(), 0);
    EXPECT_TRUE(p.dm.mainDb().isOpen());
    EXPECT_EQ(dialogs.count(), 0);
}

TEST(Startup, ChildrensLibraryEditionShowsItsBanner)
{
    ProgramFolder folder;
    setHead(folder.program() + QStringLiteral("HM.db3"),
            QStringLiteral("INSERT INTO head (PathName1, PM9, meisyou) VALUES (?, 1, 'こども図書館')"), {folder.data()});
    ScriptedDialogs dialogs;
    dialogs.onExec(typePassword(QStringLiteral("8607")));
    Program p;
    p.start();
    EXPECT_EQ(p.main.bannerText(), QStringLiteral("こ ど も の 図 書 館"));
    EXPECT_EQ(p.dm.UserNoMode, 4);
}

TEST(Startup, UnreachableDataFolderAsksForItUntilCancelEndsTheProgram)
{
    ProgramFolder folder;
    const QString missing = folder.root() + QStringLiteral("nowhere/deeper/");
    setHead(folder.program() + QStringLiteral("HM.db3"), QStringLiteral("INSERT INTO head (PathName1) VALUES (?)"),
            {missing});
    ScriptedDialogs dialogs;
    int shown = 0;
    // First the dialog is closed by its title bar (nothing stored), then cancelled.
    dialogs.onExec([&](QDialog* d) {
        ++shown;
        EXPECT_NE(qobject_cast<TSetPathName*>(d), nullptr);
        return int(QDialog::Rejected);
    });
    dialogs.onExec([&](QDialog* d) {
        ++shown;
        qobject_cast<TSetPathName*>(d)->CancelBtnClick();
        return int(QDialog::Rejected);
    });
    Program p;
    p.start();
    EXPECT_EQ(shown, 2);
    EXPECT_TRUE(p.dm.Terminated);
    // The password was never asked.
    EXPECT_EQ(dialogs.pending(), 0);
    EXPECT_FALSE(p.main.firstActivationDone());
}

TEST(Startup, DataPathDialogStoresTheFolderWithItsSeparatorAndConnects)
{
    ProgramFolder folder;
    setHead(folder.program() + QStringLiteral("HM.db3"),
            QStringLiteral("INSERT INTO head (PathName1, meisyou) VALUES (?, '学校')"),
            {folder.root() + QStringLiteral("nowhere/")});
    const QString typed = folder.root() + QStringLiteral("new/data");
    ScriptedDialogs dialogs;
    dialogs.onExec([&](QDialog* d) {
        auto* path = qobject_cast<TSetPathName*>(d);
        path->pathEdit()->setText(typed);
        path->CloseBtnClick();
        return int(QDialog::Accepted);
    });
    dialogs.onExec(typePassword(QStringLiteral("8607")));
    Program p;
    p.start();
    EXPECT_FALSE(p.dm.Terminated);
    EXPECT_EQ(p.dm.headValue(QStringLiteral("PathName1")).toString(), typed + u'/');
    EXPECT_TRUE(QFile::exists(typed + QStringLiteral("/QuiraData.db3")));
}

TEST(Startup, WrongPasswordEndsTheProgramBeforeTheSchemaStep)
{
    ProgramFolder folder;
    setHead(folder.program() + QStringLiteral("HM.db3"),
            QStringLiteral("INSERT INTO head (PathName1, meisyou) VALUES (?, '学校')"), {folder.data()});
    ScriptedDialogs dialogs;
    dialogs.onExec(typePassword(QStringLiteral("1234")));
    Program p;
    p.start();
    EXPECT_TRUE(p.dm.Terminated);
    EXPECT_EQ(dialogs.count(), 0) << "a refused password ends without a message";
    // Connected, but the main database's tables were never made.
    EXPECT_TRUE(QFile::exists(folder.data() + QStringLiteral("QuiraData.db3")));
    EXPECT_FALSE(Sql::tableExists(p.dm.mainDb(), QStringLiteral("Book")));
}

TEST(Startup, InvalidSchoolYearStopsTheFirstActivationAfterItsMessage)
{
    // The remaining steps used to run on a main database without tables and
    // showed a raw "no such table" error after the year's message.
    ProgramFolder folder;
    setHead(folder.program() + QStringLiteral("HM.db3"),
            QStringLiteral("INSERT INTO head (PathName1, meisyou, nendo) VALUES (?, '学校', 0)"), {folder.data()});
    ScriptedDialogs dialogs;
    dialogs.onExec(typePassword(QStringLiteral("8607")));
    Program p;
    p.start();
    EXPECT_FALSE(p.dm.Terminated);
    EXPECT_EQ(dialogs.texts(),
              QStringList{QStringLiteral("年度 0 は正しい年ではありません。初期設定で年度を入力してください。")});
    EXPECT_FALSE(Sql::tableExists(p.dm.mainDb(), QStringLiteral("Reg")));
    EXPECT_EQ(p.main.organizationText(), QString());
}

TEST(DataModule, FindersBindTheirValuesAndNameFindNeedsFiveOrSixCharacters)
{
    ProgramFolder folder;
    setHead(folder.program() + QStringLiteral("HM.db3"), QStringLiteral("INSERT INTO head (PathName1) VALUES (?)"),
            {folder.data()});
    TDM dm;
    ASSERT_TRUE(dm.SetDatabase());
    Sql::runScript(dm.mainDb(), QStringLiteral("CREATE TABLE name (NAME_ID VARCHAR(6), seito_No VARCHAR(5));"
                                               "INSERT INTO name VALUES ('012345', '10203');"
                                               "CREATE TABLE Book (BOOK_ID INTEGER);INSERT INTO Book VALUES (77)"));
    struct Case { const char* num; bool found; };
    for (const Case& c : {Case{"012345", true}, Case{"10203", true}, Case{"1020", false}, Case{"0123456", false},
                          Case{"' OR ''='", false}}) {
        EXPECT_EQ(dm.nameFind(QString::fromUtf8(c.num)), c.found) << c.num;
    }
    EXPECT_TRUE(dm.BookFind(QStringLiteral("77")));
    EXPECT_EQ(dm.bookFQry.value(QStringLiteral("BOOK_ID")).toInt(), 77);
    EXPECT_FALSE(dm.BookFind(QStringLiteral("77 OR 1=1")));
    EXPECT_TRUE(dm.DropTable(QStringLiteral("wk")));
    EXPECT_FALSE(dm.DropTable(QStringLiteral("wk")));
}

TEST(DataModule, EmptyDataFolderBecomesTheDefaultAndIsWrittenBack)
{
    ProgramFolder folder;
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", folder.root().toUtf8());
    // A fresh installation: no note of a library yet.
    setHead(folder.program() + QStringLiteral("HM.db3"), QStringLiteral("INSERT INTO head (meisyou) VALUES ('x')"), {}, false);
    {
        ScriptedDialogs dialogs;
        TDM dm;
        ASSERT_TRUE(dm.SetDatabase());
        EXPECT_EQ(dialogs.count(), 0) << dialogs.texts().join(u'|').toStdString();
        EXPECT_EQ(dm.DataFolder, TDM::defaultDataFolder());
        EXPECT_EQ(dm.headValue(QStringLiteral("PathName1")).toString(), TDM::defaultDataFolder());
        EXPECT_TRUE(QFile::exists(TDM::defaultDataFolder() + QStringLiteral("QuiraData.db3")));
    }
    qputenv("HOME", savedHome);
}

// A work database from an earlier release has no note of its library: with
// the network share not mounted at the first start after the update, an
// empty library was made in the mount point without a word. Without a note,
// a data folder other than the default one is taken as used; a fresh
// installation on the default folder makes its library without a question.
TEST(DataModule, AMissingLibraryIsAskedAboutUnlessItIsNewToTheWorkstation)
{
    struct Case { const char* what; bool defaultFolder; const char* note; bool asked; };
    const Case cases[] = {
        {"earlier release, own folder", false, "", true},
        {"earlier release, default folder", true, "", false},
        {"worked with this library", false, "this", true},
        {"worked with this library, default folder", true, "this", true},
        {"worked with another library", false, "other", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramFolder folder;
        const QByteArray savedHome = qgetenv("HOME");
        qputenv("HOME", folder.root().toUtf8());
        const QString data = c.defaultFolder ? TDM::defaultDataFolder() : folder.data();
        const QString file = data + QStringLiteral("QuiraData.db3");
        const QString note = QLatin1String(c.note) == QLatin1String("this")    ? file
                             : QLatin1String(c.note) == QLatin1String("other") ? earlierLibrary()
                                                                               : QString();
        setHead(folder.program() + QStringLiteral("HM.db3"),
                QStringLiteral("INSERT INTO head (meisyou, PathName1, DataBaseName) VALUES ('x', ?, ?)"), {data, note},
                false);
        {
            ScriptedDialogs dialogs;
            dialogs.answer(Dialogs::Answer::No);
            TDM dm;
            EXPECT_EQ(dm.SetDatabase(), !c.asked);
            EXPECT_EQ(dialogs.count(), c.asked ? 1 : 0) << dialogs.texts().join(u'|').toStdString();
            if (c.asked)
                EXPECT_TRUE(dialogs.last().text.startsWith(
                    QStringLiteral("データパス名の場所に図書データ（QuiraData.db3）が見つかりません。")));
            EXPECT_EQ(QFile::exists(file), !c.asked);
        }
        qputenv("HOME", savedHome);
    }
}

} // namespace

namespace {

TEST(DataModule, FinderResultsDoNotBlockAnotherWorkstationsWrite)
{
    ProgramFolder folder;
    setHead(folder.program() + QStringLiteral("HM.db3"), QStringLiteral("INSERT INTO head (PathName1) VALUES (?)"),
            {folder.data()});
    TDM dm;
    ASSERT_TRUE(dm.SetDatabase());
    Sql::runScript(dm.mainDb(), QStringLiteral("CREATE TABLE Book (BOOK_ID INTEGER, kashidashiF INTEGER);"
                                               "INSERT INTO Book VALUES (1, 0);INSERT INTO Book VALUES (1, 0)"));
    ASSERT_TRUE(dm.BookFind(QStringLiteral("1")));
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        other.setDatabaseName(folder.data() + QStringLiteral("QuiraData.db3"));
        other.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=100"));
        ASSERT_TRUE(other.open());
        ASSERT_TRUE(other.transaction());
        QSqlQuery q(other);
        EXPECT_TRUE(q.exec(QStringLiteral("UPDATE Book SET kashidashiF=1")));
        EXPECT_TRUE(other.commit()) << "the finder's open result held a read lock";
        other.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
    EXPECT_EQ(dm.bookFQry.value(QStringLiteral("BOOK_ID")).toInt(), 1);
}

} // namespace

#include "support/MainDbFolder.h"
#include "platform/EnterFilter.h"

#include <QVBoxLayout>

namespace {

TEST(DataModule, MastersTakeTwentyRowsThroughTheirWindowsButNoMore)
{
    MainDbFolder f;
    for (TDataSet* ds : {f.dm->HKN.get(), f.dm->ZAIGEN.get(), f.dm->UKEIRE.get()}) {
        const QString table = ds->tableName();
        const QString key = table + QStringLiteral("_ID");
        Sql::exec(f.db(), QStringLiteral("DELETE FROM ") + table);
        ds->Open();
        for (int i = 1; i <= 20; ++i) {
            ASSERT_TRUE(ds->Append()) << table.toStdString() << " row " << i;
            ds->setValue(key, i);
            ds->Post();
        }
        EXPECT_FALSE(ds->Append()) << table.toStdString();
        EXPECT_EQ(Sql::scalar(f.db(), QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt(), 20);
        // Statements are not limited.
        Sql::exec(f.db(), QStringLiteral("INSERT INTO %1 (%2) VALUES (21)").arg(table, key));
        EXPECT_EQ(Sql::scalar(f.db(), QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt(), 21);
        ds->Close();
    }
}

TEST(DataModule, DisplaySettingsOfTheRegisterReservationsAndStaging)
{
    MainDbFolder f;
    TDM& dm = *f.dm;
    struct Case { TDataSet* ds; const char* field; const char* label; int width; };
    const Case cases[] = {
        {dm.KASHIBO.get(), "BOOK_ID", "図書番号", 0},  {dm.KASHIBO.get(), "NAME_ID", "固定番号", 6},
        {dm.KASHIBO.get(), "kashiFlg", "貸出", 1},     {dm.KASHIBO.get(), "seitoNo", "運用番号", 5},
        {dm.KASHIBO.get(), "ISBN_ID", "", 15},         {dm.YOYAKU.get(), "Name_ID", "", 6},
        {dm.YOYAKU.get(), "Seito_No", "", 5},          {dm.YOYAKU.get(), "Name", "", 20},
        {dm.YOYAKU.get(), "ISBN_ID", "", 15},          {dm.YOYAKU.get(), "Memo", "", 40},
        {dm.Book2.get(), "syomei2", "", 60},           {dm.Book2.get(), "cyosya1", "", 30},
        {dm.Book2.get(), "seikyu", "", 20},            {dm.Book2.get(), "ISBN2", "", 15},
    };
    for (const Case& c : cases) {
        c.ds->Open();
        const TDataSet::Field* field = c.ds->field(QLatin1String(c.field));
        ASSERT_NE(field, nullptr) << c.field;
        EXPECT_EQ(field->label, QString::fromUtf8(c.label)) << c.field;
        EXPECT_EQ(field->width, c.width) << c.field;
    }

    // The register's record number is the database's to give.
    Sql::exec(f.db(), QStringLiteral("INSERT INTO kashibo (BOOK_ID, NAME_ID) VALUES (1, '240001')"));
    dm.KASHIBO->Close();
    dm.KASHIBO->Open();
    EXPECT_TRUE(dm.KASHIBO->field(QStringLiteral("AutoID"))->readOnly);
    EXPECT_THROW(dm.KASHIBO->setValue(QStringLiteral("AutoID"), 99), Sql::Error);
    DataSetModel model(dm.KASHIBO.get());
    model.setEditable(true);
    for (int column = 0; column < model.columnCount(); ++column) {
        const bool isKey = model.headerData(column, Qt::Horizontal).toString() == QStringLiteral("AutoID");
        EXPECT_EQ(bool(model.flags(model.index(0, column)) & Qt::ItemIsEditable), !isKey) << column;
    }

    // A master row needs its key before it is written.
    for (TDataSet* ds : {dm.NDC.get(), dm.HKN.get(), dm.ZAIGEN.get(), dm.UKEIRE.get()}) {
        ds->Open();
        ASSERT_TRUE(ds->Append());
        ds->setValue(ds->fields()[1].name, QStringLiteral("名前だけ"));
        EXPECT_THROW(ds->Post(), Sql::Error) << ds->tableName().toStdString();
        ds->Cancel();
        ds->Close();
    }
}

TEST(DataModule, BorrowerNumberShownIsTheUserNumber)
{
    MainDbFolder f;
    f.dm->UserNoMode = 4;
    Sql::exec(f.db(), QStringLiteral("INSERT INTO Name (NAME_ID, seito_No, NAME) VALUES ('000123', '30405', '山田')"));
    f.dm->NAME->Open();
    EXPECT_EQ(f.dm->NAME->text(QStringLiteral("利用者番号")), QStringLiteral("30405"));
    EXPECT_EQ(f.dm->NAME->field(QStringLiteral("NAME"))->label, QStringLiteral("氏名"));
}

TEST(EnterFilter, EnterMovesTheFocusToTheNextField)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* first = new QLineEdit(&window);
    auto* second = new QLineEdit(&window);
    layout->addWidget(first);
    layout->addWidget(second);
    EnterFilter::install(&window);
    window.show();
    QApplication::setActiveWindow(&window);
    first->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(first->hasFocus());
    QTest::keyClick(first, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_TRUE(second->hasFocus());
}

} // namespace

#include "support/FileLock.h"

namespace {

const QString kInUseLater = QStringLiteral("図書データ（QuiraData.db3）は、他の場所で使用中です。\r\n"
                                           "しばらく待ってから、もう一度操作してください。");
const QString kInUseAtStart = QStringLiteral("図書データ（QuiraData.db3）は、他の場所で使用中のため、開けませんでした。\r\n"
                                             "もう一度開きますか？\r\n（「いいえ」でソフトを終了します。）");

// Another workstation's lock is held past a short busy time-out.
struct ShortBusyTimeout {
    ShortBusyTimeout() { TDM::setBusyTimeout(20); }
    ~ShortBusyTimeout() { TDM::setBusyTimeout(m_saved); }
    int m_saved = TDM::busyTimeout();
};

// Counts the data-path dialogs and leaves each by its cancel button, so that
// a dialog nobody expected ends the program instead of asking forever.
std::function<int(QDialog*)> countPathDialogs(int& shown)
{
    return [&shown](QDialog* d) {
        if (auto* path = qobject_cast<TSetPathName*>(d)) {
            ++shown;
            path->CancelBtnClick();
        }
        return int(QDialog::Rejected);
    };
}

// A data folder of a school that has worked with its library on this workstation.
void startOnce(const ProgramFolder& folder)
{
    setHead(folder.program() + QStringLiteral("HM.db3"),
            QStringLiteral("INSERT INTO head (PathName1, meisyou, nendo) VALUES (?, '学校', 2024)"), {folder.data()});
    ScriptedDialogs dialogs;
    dialogs.onExec(typePassword(QStringLiteral("8607")));
    Program p;
    p.start();
    ASSERT_TRUE(p.main.firstActivationDone());
    ASSERT_TRUE(Sql::tableExists(p.dm.mainDb(), QStringLiteral("Reg")));
    ASSERT_FALSE(dialogs.failed()) << dialogs.problems().join(u'\n').toStdString();
}

// Returning from a window while another workstation writes for longer than
// the busy time-out used to offer the data-path dialog, whose cancel ended
// the program.
TEST(SharedDataFolder, ABusyFileOnReturningFromAWindowIsSaidToBeInUseAndTheFolderKept)
{
    ShortBusyTimeout shortWait;
    ProgramFolder folder;
    startOnce(folder);
    ScriptedDialogs dialogs;
    int pathDialogs = 0;
    dialogs.onExec(typePassword(QStringLiteral("8607"))).execByDefault(countPathDialogs(pathDialogs));
    Program p;
    p.start();
    ASSERT_TRUE(p.main.firstActivationDone());
    dialogs.clearShown();
    QDialog feature;
    {
        FileLock other(folder.data() + QStringLiteral("QuiraData.db3"));
        p.main.showFeature(&feature);
    }
    EXPECT_EQ(dialogs.texts(), QStringList{kInUseLater});
    EXPECT_EQ(dialogs.last().icon, Dialogs::Icon::Warning);
    EXPECT_EQ(pathDialogs, 0);
    EXPECT_FALSE(p.dm.Terminated);
    EXPECT_EQ(p.dm.DataFolder, folder.data());
    EXPECT_EQ(p.dm.headValue(QStringLiteral("PathName1")).toString(), folder.data());

    // Once the other workstation is done, the next return connects silently.
    dialogs.clearShown();
    p.main.showFeature(&feature);
    EXPECT_EQ(dialogs.count(), 0);
    EXPECT_EQ(Sql::scalar(p.dm.mainDb(), QStringLiteral("SELECT COUNT(*) FROM Reg")).toInt(), 10);
    EXPECT_FALSE(dialogs.failed()) << dialogs.problems().join(u'\n').toStdString();
}

// Closing the settings window ran the schema step even when the connection
// step that follows it had not connected: a busy library gave the in-use
// warning and then, after a second wait, an error box; a new data folder
// that cannot be made, the data-path dialog cancelled, an error box whose
// text was a raw CREATE TABLE statement.
TEST(SharedDataFolder, TheSettingsWindowRunsTheSchemaStepOnlyOnAConnectedLibrary)
{
    ShortBusyTimeout shortWait;
    ProgramFolder folder;
    startOnce(folder);
    {
        SCOPED_TRACE("busy");
        ScriptedDialogs dialogs;
        int pathDialogs = 0;
        std::optional<FileLock> other;
        dialogs.onExec(typePassword(QStringLiteral("8607"))).execByDefault(countPathDialogs(pathDialogs));
        Program p;
        p.start();
        ASSERT_TRUE(p.main.firstActivationDone());
        dialogs.clearShown();
        dialogs.onExec([&](QDialog* d) {
            auto* settings = qobject_cast<THead1*>(d);
            EXPECT_NE(settings, nullptr);
            if (!settings) return int(QDialog::Rejected);
            settings->CloseBtnClick();
            // Another workstation starts a long write as the window closes.
            other.emplace(folder.data() + QStringLiteral("QuiraData.db3"));
            return settings->result();
        });
        p.main.menu()->SettingsClick();
        other.reset();
        EXPECT_EQ(dialogs.texts(), QStringList{kInUseLater});
        EXPECT_EQ(pathDialogs, 0);
        EXPECT_FALSE(p.dm.Terminated);
    }
    {
        SCOPED_TRACE("folder that cannot be made");
        // A file stands where the folder's parent would have to be made.
        QFile blocker(folder.data() + QStringLiteral("blocker"));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString unmakeable = folder.data() + QStringLiteral("blocker/Ralvo/");
        ScriptedDialogs dialogs;
        int pathDialogs = 0;
        dialogs.onExec(typePassword(QStringLiteral("8607"))).execByDefault(countPathDialogs(pathDialogs));
        Program p;
        p.start();
        ASSERT_TRUE(p.main.firstActivationDone());
        dialogs.clearShown();
        dialogs.onExec([&](QDialog* d) {
            auto* settings = qobject_cast<THead1*>(d);
            EXPECT_NE(settings, nullptr);
            if (!settings) return int(QDialog::Rejected);
            settings->pathEdit()->setText(unmakeable);
            settings->CloseBtnClick();
            return settings->result();
        });
        dialogs.answer(Dialogs::Answer::Yes);   // a new data folder is to be made there
        p.main.menu()->SettingsClick();
        EXPECT_EQ(dialogs.texts(),
                  QStringList{QStringLiteral("データパス名で指定した場所に新しいデータフォルダが作成されます")});
        EXPECT_EQ(pathDialogs, 1);
        EXPECT_TRUE(p.dm.Terminated);   // the data-path dialog's cancel
    }
}

// The same after "復　元": a reconnection that failed (another workstation
// writing as the window closed) was followed by the schema step anyway,
// with a second wait and an error box after the in-use warning.
TEST(SharedDataFolder, AfterARestoreTheSchemaStepRunsOnlyOnAConnectedLibrary)
{
    ShortBusyTimeout shortWait;
    ProgramFolder folder;
    startOnce(folder);
    const QString live = folder.data() + QStringLiteral("QuiraData.db3");
    const QString saved = folder.root() + QStringLiteral("QuiraData.db3");
    ASSERT_TRUE(QFile::copy(live, saved));
    for (const bool busy : {true, false}) {
        SCOPED_TRACE(busy);
        ScriptedDialogs dialogs;
        int pathDialogs = 0;
        std::optional<FileLock> other;
        dialogs.onExec(typePassword(QStringLiteral("8607"))).execByDefault(countPathDialogs(pathDialogs));
        Program p;
        p.start();
        ASSERT_TRUE(p.main.firstActivationDone());
        // The next start of the schema step shows: it puts Reg row 10 back.
        Sql::exec(p.dm.mainDb(), QStringLiteral("DELETE FROM Reg WHERE ID = 10"));
        ASSERT_TRUE(QFile::remove(saved));
        ASSERT_TRUE(QFile::copy(live, saved));
        dialogs.clearShown();
        dialogs.onExec([&](QDialog* d) {
            auto* window = qobject_cast<TdataBackUpB*>(d);
            EXPECT_NE(window, nullptr);
            if (!window) return int(QDialog::Rejected);
            window->RestoreClick();
            // Another workstation starts a long write as the window closes.
            if (busy) other.emplace(live);
            return window->result();
        });
        dialogs.fileName(saved).answer(Dialogs::Answer::Yes);
        p.main.menu()->BackupRestoreClick();
        other.reset();
        const QStringList restored{QStringLiteral("コピー先に同じ名前のファイルがあります。置き換えますか？"),
                                   QStringLiteral("データの復元が出来ました。\r\n復元元： ") + saved};
        EXPECT_EQ(dialogs.texts(), busy ? restored + QStringList{kInUseLater} : restored);
        EXPECT_EQ(pathDialogs, 0);
        EXPECT_FALSE(p.dm.Terminated);
        if (!busy) {
            EXPECT_EQ(Sql::scalar(p.dm.mainDb(), QStringLiteral("SELECT COUNT(*) FROM Reg WHERE ID = 10")).toInt(), 1);
        }
        EXPECT_FALSE(dialogs.failed()) << dialogs.problems().join(u'\n').toStdString();
    }
}

// An older backup restored while another workstation wrote was never
// upgraded: the reconnection after the window met the lock, the schema step
// was skipped and not run again in that session, and every window worked on
// the old layout. The settings window's reconnection had the same gap. The
// step is owed until it has run: the next action that reaches the library
// runs it before its window opens.
TEST(SharedDataFolder, ASchemaStepSkippedUnderALockRunsBeforeTheNextWindowOpens)
{
    ShortBusyTimeout shortWait;
    ProgramFolder folder;
    startOnce(folder);
    const QString live = folder.data() + QStringLiteral("QuiraData.db3");
    const QString saved = folder.root() + QStringLiteral("older/QuiraData.db3");
    ASSERT_TRUE(QDir().mkpath(folder.root() + QStringLiteral("older")));
    ASSERT_TRUE(QFile::copy(live, saved));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("older"));
        db.setDatabaseName(saved);
        ASSERT_TRUE(db.open());
        Sql::exec(db, QStringLiteral("ALTER TABLE Book DROP COLUMN URL"));   // a layout of an earlier revision
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("older"));
    for (const bool restore : {true, false}) {
        SCOPED_TRACE(restore ? "restore" : "settings");
        ScriptedDialogs dialogs;
        int pathDialogs = 0;
        std::optional<FileLock> other;
        dialogs.onExec(typePassword(QStringLiteral("8607"))).execByDefault(countPathDialogs(pathDialogs));
        Program p;
        p.start();
        ASSERT_TRUE(p.main.firstActivationDone());
        ASSERT_EQ(p.dm.SchoolYear, 2024);
        dialogs.clearShown();
        dialogs.onExec([&](QDialog* d) {
            int result = QDialog::Rejected;
            if (auto* window = qobject_cast<TdataBackUpB*>(d)) {
                window->RestoreClick();
                result = window->result();
            } else if (auto* settings = qobject_cast<THead1*>(d)) {
                settings->yearEdit()->setText(QStringLiteral("2030"));
                settings->CloseBtnClick();
                result = settings->result();
            } else {
                ADD_FAILURE() << "an unexpected window";
            }
            // Another workstation starts a long write as the window closes.
            other.emplace(live);
            return result;
        });
        if (restore) {
            dialogs.fileName(saved).answer(Dialogs::Answer::Yes);
            p.main.menu()->BackupRestoreClick();
        } else {
            p.main.menu()->SettingsClick();
        }
        EXPECT_EQ(dialogs.last().text, kInUseLater);
        EXPECT_EQ(p.dm.SchoolYear, 2024);   // the settings wait for the library too
        other.reset();
        if (restore) EXPECT_FALSE(Sql::hasColumn(p.dm.mainDb(), QStringLiteral("Book"), QStringLiteral("URL")));

        // The next window opens on an upgraded library with the new settings.
        dialogs.clearShown();
        bool upgraded = false;
        int year = 0;
        dialogs.onExec([&](QDialog*) {
            upgraded = Sql::hasColumn(p.dm.mainDb(), QStringLiteral("Book"), QStringLiteral("URL"));
            year = p.dm.SchoolYear;
            return int(QDialog::Rejected);
        });
        p.main.menu()->openFeature(QStringLiteral("日本十進分類"));
        EXPECT_TRUE(upgraded);
        EXPECT_EQ(year, restore ? 2024 : 2030);
        EXPECT_EQ(dialogs.count(), 0) << dialogs.texts().join(u'|').toStdString();
        EXPECT_EQ(pathDialogs, 0);
        EXPECT_FALSE(p.dm.SchemaOwed);
        EXPECT_FALSE(dialogs.failed()) << dialogs.problems().join(u'\n').toStdString();
    }
}

// A data folder the account cannot write (an account not yet in the
// folder's group) brought back the bare data-path dialog, without a reason.
TEST(SharedDataFolder, AFolderThatCannotBeWrittenIsExplainedBeforeTheDataPathDialog)
{
    // No account, the superuser neither, may make a file here.
    const QString locked = QStringLiteral("/sys/");
    {
        QTemporaryFile probe(locked + QStringLiteral(".probe-XXXXXX"));
        if (!QDir(locked).exists() || probe.open()) GTEST_SKIP() << "no folder refuses a new file here";
    }
    ProgramFolder folder;
    setHead(folder.program() + QStringLiteral("HM.db3"),
            QStringLiteral("INSERT INTO head (PathName1, meisyou, nendo) VALUES (?, '学校', 2024)"), {locked});
    ScriptedDialogs dialogs;
    int pathDialogs = 0;
    QStringList before;   // the messages shown before the data-path dialog
    const auto cancelPathDialog = countPathDialogs(pathDialogs);
    dialogs.execByDefault([&](QDialog* d) {
        before = dialogs.texts();
        return cancelPathDialog(d);
    });
    Program p;
    p.start();
    EXPECT_EQ(pathDialogs, 1);
    ASSERT_EQ(before.size(), 1);
    EXPECT_TRUE(before[0].startsWith(QStringLiteral("データフォルダに書き込む権限がないため、図書データ（QuiraData.db3）を使えません。")))
        << before[0].toStdString();
    EXPECT_TRUE(before[0].contains(QStringLiteral("ログインし直す")));
    EXPECT_EQ(dialogs.count(), 1);
    EXPECT_TRUE(p.dm.Terminated);   // the dialog's cancel
}

// A library this account may only read (copied in by another account)
// was opened read-only without a word; the schema step then failed, and the
// program ran on with every lending failing. It is reported and not used:
// the data-path dialog follows, whose cancel ends the program unless the
// file has become writable meanwhile.
TEST(SharedDataFolder, ALibraryThisAccountCanOnlyReadIsReportedAndNotUsed)
{
    ProgramFolder folder;
    startOnce(folder);
    const QString live = folder.data() + QStringLiteral("QuiraData.db3");
    const QFileDevice::Permissions writable = QFile::permissions(live);
    for (const bool mendedMeanwhile : {false, true}) {
        SCOPED_TRACE(mendedMeanwhile);
        ASSERT_TRUE(QFile::setPermissions(live, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        FilePermissionsHold hold;
        if (!hold.active()) GTEST_SKIP() << "the superuser's right to write any file cannot be set aside here";
        const QByteArray before = readBytes(live);
        ScriptedDialogs dialogs;
        int pathDialogs = 0;
        QStringList beforeDialog;   // the messages shown before the data-path dialog
        const auto cancelPathDialog = countPathDialogs(pathDialogs);
        const auto password = typePassword(QStringLiteral("8607"));
        dialogs.execByDefault([&](QDialog* d) {
            if (!qobject_cast<TSetPathName*>(d)) return password(d);
            beforeDialog = dialogs.texts();
            if (mendedMeanwhile) QFile::setPermissions(live, writable);
            return cancelPathDialog(d);
        });
        Program p;
        p.start();
        EXPECT_EQ(pathDialogs, 1);
        ASSERT_EQ(beforeDialog.size(), 1);
        EXPECT_EQ(beforeDialog[0], QStringLiteral("図書データ（QuiraData.db3）に書き込む権限がないため、使えません。\r\n") +
                                       QDir::toNativeSeparators(folder.data()) +
                                       QStringLiteral("\r\n\r\nフォルダとファイルの書き込み権限を確認してください。\r\n"
                                                      "フォルダのグループに加えたばかりのアカウントは、"
                                                      "ログインし直すと使えるようになります。"));
        EXPECT_EQ(dialogs.last().icon, Dialogs::Icon::Warning);
        EXPECT_EQ(p.dm.Terminated, !mendedMeanwhile);
        EXPECT_EQ(p.main.firstActivationDone(), mendedMeanwhile);
        EXPECT_EQ(dialogs.count(), 1);   // no failing schema step after it
        if (!mendedMeanwhile) EXPECT_EQ(readBytes(live), before);
        EXPECT_EQ(p.dm.headValue(QStringLiteral("PathName1")).toString(), folder.data());
        EXPECT_FALSE(dialogs.failed()) << dialogs.problems().join(u'\n').toStdString();
    }
    QFile::setPermissions(live, writable);
}

// A library whose file this account may write but whose folder it may not
// started without a word; no journal could be made beside it, and every
// lending failed. Such a folder is reported as the read-only file is, and
// the library is not used unless the folder has become writable meanwhile.
TEST(SharedDataFolder, ALibraryInAFolderThisAccountCannotWriteIsReportedAndNotUsed)
{
    ProgramFolder folder;
    startOnce(folder);
    const QString data = folder.data();
    const QString live = data + QStringLiteral("QuiraData.db3");
    const QFileDevice::Permissions writable = QFile::permissions(data);
    const QFileDevice::Permissions readOnly = QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                              QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
    for (const bool mendedMeanwhile : {false, true}) {
        SCOPED_TRACE(mendedMeanwhile);
        ASSERT_TRUE(QFile::setPermissions(data, readOnly));
        FilePermissionsHold hold;
        if (!hold.active()) {
            QFile::setPermissions(data, writable);
            GTEST_SKIP() << "the superuser's right to write any folder cannot be set aside here";
        }
        ASSERT_TRUE(QFileInfo(live).isWritable()) << "the file itself stays writable";
        const QByteArray before = readBytes(live);
        ScriptedDialogs dialogs;
        int pathDialogs = 0;
        QStringList beforeDialog;   // the messages shown before the data-path dialog
        const auto cancelPathDialog = countPathDialogs(pathDialogs);
        const auto password = typePassword(QStringLiteral("8607"));
        dialogs.execByDefault([&](QDialog* d) {
            if (!qobject_cast<TSetPathName*>(d)) return password(d);
            beforeDialog = dialogs.texts();
            if (mendedMeanwhile) QFile::setPermissions(data, writable);
            return cancelPathDialog(d);
        });
        Program p;
        p.start();
        EXPECT_EQ(pathDialogs, 1);
        ASSERT_EQ(beforeDialog.size(), 1);
        EXPECT_TRUE(beforeDialog[0].startsWith(QStringLiteral("データフォルダに書き込む権限がないため、"
                                                              "図書データ（QuiraData.db3）を使えません。\r\n") +
                                               QDir::toNativeSeparators(data)))
            << beforeDialog[0].toStdString();
        EXPECT_TRUE(beforeDialog[0].contains(QStringLiteral("ログインし直す")));
        EXPECT_EQ(dialogs.last().icon, Dialogs::Icon::Warning);
        EXPECT_EQ(p.dm.Terminated, !mendedMeanwhile);
        EXPECT_EQ(p.main.firstActivationDone(), mendedMeanwhile);
        EXPECT_EQ(dialogs.count(), 1);   // no failing schema step after it
        if (!mendedMeanwhile) EXPECT_EQ(readBytes(live), before);
        if (mendedMeanwhile) {
            // Now a lending writes as it should.
            EXPECT_NO_THROW(Sql::exec(p.dm.mainDb(), QStringLiteral("INSERT INTO Book (BOOK_ID) VALUES (77)")));
        }
        EXPECT_FALSE(dialogs.failed()) << dialogs.problems().join(u'\n').toStdString();
    }
    QFile::setPermissions(data, writable);
}

// At start-up a busy file is offered again; "いいえ" ends the program
// before anything else, never through the data-path dialog.
TEST(SharedDataFolder, ABusyFileAtStartUpIsTriedAgainOrTheProgramEndsAtTheUsersWord)
{
    ShortBusyTimeout shortWait;
    ProgramFolder folder;
    startOnce(folder);
    for (const bool again : {false, true}) {
        SCOPED_TRACE(again);
        ScriptedDialogs dialogs;
        int pathDialogs = 0;
        std::optional<FileLock> other(std::in_place, folder.data() + QStringLiteral("QuiraData.db3"));
        // Answering "はい" once the other workstation has finished.
        dialogs.whenShown([&](const Dialogs::Message&) {
            if (again) other.reset();
        });
        dialogs.answer(again ? Dialogs::Answer::Yes : Dialogs::Answer::No);
        if (again) dialogs.onExec(typePassword(QStringLiteral("8607")));
        dialogs.execByDefault(countPathDialogs(pathDialogs));
        Program p;
        p.start();
        EXPECT_EQ(dialogs.texts().value(0), kInUseAtStart);
        EXPECT_EQ(pathDialogs, 0);
        EXPECT_EQ(p.dm.Terminated, !again);
        EXPECT_EQ(p.main.firstActivationDone(), again);
        EXPECT_EQ(p.dm.headValue(QStringLiteral("PathName1")).toString(), folder.data());
        EXPECT_EQ(dialogs.pending(), 0);
        dialogs.whenShown({});
    }
}

// A data folder whose library has gone (a network share not mounted yet: its
// mount point an empty folder) was silently given a new, empty library.
TEST(SharedDataFolder, AMissingLibraryIsMadeAnewOnlyWhenTheUserSaysSo)
{
    ProgramFolder folder;
    const QString file = folder.data() + QStringLiteral("QuiraData.db3");
    startOnce(folder);   // a folder new to this workstation makes its library without a question
    ASSERT_TRUE(QFile::remove(file));
    {
        ScriptedDialogs dialogs;
        int pathDialogs = 0;
        dialogs.answer(Dialogs::Answer::No).execByDefault(countPathDialogs(pathDialogs));
        Program p;
        p.start();
        ASSERT_EQ(dialogs.count(), 1);
        const Dialogs::Message asked = dialogs.shown()[0].message;
        EXPECT_TRUE(asked.text.startsWith(QStringLiteral("データパス名の場所に図書データ（QuiraData.db3）が見つかりません。")))
            << asked.text.toStdString();
        EXPECT_TRUE(asked.text.endsWith(QStringLiteral("この場所に、新しい空の図書データを作成しますか？")));
        EXPECT_TRUE(asked.defaultNo);
        EXPECT_EQ(asked.buttons, Dialogs::Buttons::YesNo);
        // "いいえ": the data-path dialog, whose cancel ends the program as before.
        EXPECT_EQ(pathDialogs, 1);
        EXPECT_TRUE(p.dm.Terminated);
        EXPECT_FALSE(QFile::exists(file));
    }
    {
        ScriptedDialogs dialogs;
        dialogs.answer(Dialogs::Answer::Yes).onExec(typePassword(QStringLiteral("8607")));
        Program p;
        p.start();
        EXPECT_EQ(dialogs.count(), 1);
        EXPECT_FALSE(p.dm.Terminated);
        EXPECT_TRUE(p.main.firstActivationDone());
        EXPECT_EQ(Sql::scalar(p.dm.mainDb(), QStringLiteral("SELECT COUNT(*) FROM HKN")).toInt(), 3);
        EXPECT_FALSE(dialogs.failed()) << dialogs.problems().join(u'\n').toStdString();
    }
    // Another folder given in the data-path dialog is new to this
    // workstation: its library is made there without a second question.
    ASSERT_TRUE(QFile::remove(file));
    {
        const QString elsewhere = folder.root() + QStringLiteral("elsewhere/");
        ScriptedDialogs dialogs;
        dialogs.answer(Dialogs::Answer::No);
        dialogs.onExec([&](QDialog* d) {
            auto* path = qobject_cast<TSetPathName*>(d);
            EXPECT_NE(path, nullptr);
            if (!path) return int(QDialog::Rejected);
            path->pathEdit()->setText(elsewhere);
            path->CloseBtnClick();
            return int(QDialog::Accepted);
        });
        dialogs.onExec(typePassword(QStringLiteral("8607")));
        Program p;
        p.start();
        EXPECT_EQ(dialogs.count(), 1);
        EXPECT_FALSE(p.dm.Terminated);
        EXPECT_TRUE(QFile::exists(elsewhere + QStringLiteral("QuiraData.db3")));
        EXPECT_FALSE(QFile::exists(file));
        EXPECT_FALSE(dialogs.failed()) << dialogs.problems().join(u'\n').toStdString();
    }
}

} // namespace

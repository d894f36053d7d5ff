#include "app/TWindows.h"
#include "app/U_Main.h"
#include "app/U_PW.h"
#include "app/U_SetPathName.h"
#include "app/U_SetUphoujinmei.h"
#include "data/U_DM.h"
#include "platform/DataSetModel.h"
#include "platform/Sql.h"
#include "support/ProgramFolder.h"
#include "support/ScriptedDialogs.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>
#include <memory>

namespace {

// Sets a value of the installed work database before the program starts.
void setHead(const QString& file, const QString& sql, const QVariantList& values = {})
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("prep"));
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        Sql::exec(db, sql, values);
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
    setHead(folder.program() + QStringLiteral("HM.db3"), QStringLiteral("INSERT INTO head (meisyou) VALUES ('x')"));
    {
        TDM dm;
        ASSERT_TRUE(dm.SetDatabase());
        EXPECT_EQ(dm.DataFolder, TDM::defaultDataFolder());
        EXPECT_EQ(dm.headValue(QStringLiteral("PathName1")).toString(), TDM::defaultDataFolder());
        EXPECT_TRUE(QFile::exists(TDM::defaultDataFolder() + QStringLiteral("QuiraData.db3")));
    }
    qputenv("HOME", savedHome);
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

/*
 * Tests the settings window THead1 and the data-path dialog TSetPathName through MenuFixture or
 * MainDbFolder, with scripted answers to every box. The window loads the Reg embargo days and the
 * head values, and it validates the password and path fields when they lose focus. Closing refuses
 * a school year that is no year and stores the embargo days, the year and the MARC account. For a
 * new data folder it asks before creating the folder. Through the menu, the next connection uses
 * the folder chosen in the window and runs the schema step there.
 */
#include "app/MenuFixture.h"
#include "app/U_Head1.h"
#include "app/U_SetPathName.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

using Dialogs::Answer;

// N1 of the Reg row with ID 2 holds the embargo days. A QVariant is returned so the tests can tell
// a stored 0 from null.
QVariant regN1(QSqlDatabase db) { return Sql::scalar(db, QStringLiteral("SELECT N1 FROM Reg WHERE ID = 2")); }

TEST(THead1, ShowsTheSettingsRowAndTheEmbargoDays)
{
    MenuFixture f;
    // The password is set on the TDM before the window is built, so the field must take it from
    // there.
    f.dm().MarcPassword = QStringLiteral("secret");   // the run's password, from the secret store
    Sql::exec(f.db(), QStringLiteral("UPDATE Reg SET N1 = 7 WHERE ID = 2"));
    THead1 w(f.dm());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("初期設定"));
    EXPECT_EQ(w.pathEdit()->text(), f.folder.dataFolder());
    EXPECT_EQ(w.embargoEdit()->text(), QStringLiteral("7"));
    EXPECT_EQ(w.marcPasswordEdit()->text(), QStringLiteral("secret"));
    EXPECT_EQ(w.marcPasswordEdit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(w.passwordEdit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(w.marcHeading(), QStringLiteral("日書連MARCを使う場合は\nユーザIDとパスワードを入れてください。"));
}

TEST(THead1, PasswordMustBeEmptyOrFourCharacters)
{
    MenuFixture f;
    THead1 w(f.dm());
    // Pairs of typed text and the field's content after exit: two or three characters are cleared,
    // while empty and four characters are kept.
    const std::pair<const char*, const char*> cases[] = {{"12", ""}, {"123", ""}, {"", ""}, {"1234", "1234"}};
    for (const auto& [typed, kept] : cases) {
        f.dialogs.clearShown();
        w.passwordEdit()->setText(QString::fromUtf8(typed));
        w.PasswordExit();
        EXPECT_EQ(w.passwordEdit()->text(), QString::fromUtf8(kept)) << typed;
        // With these lengths, all below eight, size % 4 != 0 picks out exactly the refused cases,
        // 2 and 3.
        const bool refused = QString::fromUtf8(typed).size() % 4 != 0;
        EXPECT_EQ(f.dialogs.count(), refused ? 1 : 0) << typed;
        if (refused) {
            EXPECT_EQ(f.dialogs.last().text, QStringLiteral("空白にするか【４桁】にしてください。"));
        }
    }
}

TEST(THead1, DataPathOfThePreviousRevisionIsRefused)
{
    MenuFixture f;
    THead1 w(f.dm());
    // The refused paths end in a folder named book or books in any letter case, under either
    // separator. Notebook, which only ends in those letters, is accepted.
    const std::pair<const char*, bool> cases[] = {{"C:\\Ralvo\\Book\\", true}, {"C:\\RALVO\\books", true},
                                                  {"/srv/data/book/", true},   {"C:\\Ralvo\\", false},
                                                  {"C:\\Notebook\\", false}};
    for (const auto& [path, refused] : cases) {
        f.dialogs.clearShown();
        w.pathEdit()->setText(QString::fromUtf8(path));
        w.PathNameExit();
        EXPECT_EQ(f.dialogs.count(), refused ? 1 : 0) << path;
        // Even a refused path stays in the field as typed.
        EXPECT_EQ(w.pathEdit()->text(), QString::fromUtf8(path));
    }
    // The last case is accepted, so nothing has been shown since the last clearShown.
    EXPECT_EQ(f.dialogs.texts(), QStringList());
}

TEST(THead1, SchoolYearThatIsNoYearKeepsTheWindowOpen)
{
    MenuFixture f;
    for (const char* year : {"0", "", "9999"}) {
        THead1 w(f.dm());
        w.yearEdit()->setText(QString::fromUtf8(year));
        f.dialogs.clearShown();
        w.CloseBtnClick();
        // A result other than Accepted means the window stayed open.
        EXPECT_NE(w.result(), QDialog::Accepted) << year;
        EXPECT_EQ(f.dialogs.last().caption, QStringLiteral("警告")) << year;
    }
}

TEST(THead1, ClosingStoresTheEmbargoDaysAndTheAccount)
{
    MenuFixture f;
    {
        THead1 w(f.dm());
        w.yearEdit()->setText(QStringLiteral("2024"));
        w.embargoEdit()->setText(QStringLiteral("0"));
        // A leading zero shows that the user ID is stored as text, not as a number.
        w.marcUserEdit()->setText(QStringLiteral("0123"));
        w.CloseBtnClick();
        EXPECT_EQ(w.result(), QDialog::Accepted);
    }
    EXPECT_EQ(regN1(f.db()).toInt(), 0);
    // A typed 0 is stored as a value; the cleared field on the second close stores null instead.
    EXPECT_FALSE(regN1(f.db()).isNull());
    EXPECT_EQ(f.dm().headValue(QStringLiteral("nendo")).toInt(), 2024);
    EXPECT_EQ(f.dm().headValue(QStringLiteral("PM4")).toInt(), 0);
    EXPECT_EQ(f.dm().headValue(QStringLiteral("PathName3")).toString(), QStringLiteral("0123"));
    EXPECT_EQ(f.dm().MarcUserID, QStringLiteral("0123"));
    {
        THead1 w(f.dm());
        // The year is not typed again: the window loads the 2024 stored by the first close.
        w.embargoEdit()->clear();
        w.CloseBtnClick();
    }
    EXPECT_TRUE(regN1(f.db()).isNull());
    EXPECT_FALSE(f.dialogs.failed());
}

TEST(THead1, NewDataFolderAsksAndIsCreatedOnYes)
{
    MenuFixture f;
    const QString folder = f.folder.root() + QStringLiteral("new/Ralvo");
    {
        THead1 w(f.dm());
        w.pathEdit()->setText(folder);
        // With No, the window stays open and the folder is not created, yet PathName1 is already
        // written without its separator.
        f.dialogs.answer(Answer::No);
        w.CloseBtnClick();
        EXPECT_NE(w.result(), QDialog::Accepted);
        EXPECT_EQ(f.dialogs.last().text, QStringLiteral("データパス名で指定した場所に新しいデータフォルダが作成されます"));
        EXPECT_FALSE(QDir(folder).exists());
        // The row is stored already.
        EXPECT_EQ(f.dm().headValue(QStringLiteral("PathName1")).toString(), folder);

        // The same window is closed again, and Yes creates the folder and stores the path with a
        // trailing '/'.
        f.dialogs.answer(Answer::Yes);
        w.CloseBtnClick();
        EXPECT_EQ(w.result(), QDialog::Accepted);
    }
    EXPECT_TRUE(QDir(folder).exists());
    EXPECT_EQ(f.dm().headValue(QStringLiteral("PathName1")).toString(), folder + u'/');
    EXPECT_EQ(f.dm().headValue(QStringLiteral("PM2")).toInt(), 0);
}

TEST(THead1, BrowsedFolderGetsItsSeparatorWhenClosing)
{
    MenuFixture f;
    const QString chosen = f.folder.root() + QStringLiteral("picked");
    QDir().mkpath(chosen);
    THead1 w(f.dm());
    // The first answer goes to the box naming the current path. The folder picker then returns the
    // chosen folder with a trailing '/', which the field shows without it.
    f.dialogs.answer(Answer::Yes).folder(chosen + u'/');
    w.BrowseClick();
    EXPECT_TRUE(f.dialogs.shown().at(0).message.text.startsWith(QStringLiteral(" 現在のデータパス名は\n")));
    EXPECT_EQ(w.pathEdit()->text(), chosen);
    f.dialogs.answer(Answer::Yes);
    w.CloseBtnClick();
    EXPECT_EQ(f.dm().headValue(QStringLiteral("PathName1")).toString(), chosen + u'/');
    EXPECT_FALSE(f.dialogs.failed());
}

TEST(THead1, TheSettingsButtonMakesTheNextConnectionUseTheNewFolder)
{
    MenuFixture f;
    const QString folder = f.folder.root() + QStringLiteral("second");
    // The window is closed with a new folder and year, and its result is returned so the menu goes
    // on to reconnect.
    f.dialogs.onExec([&](QDialog* d) {
        auto* w = qobject_cast<THead1*>(d);
        EXPECT_NE(w, nullptr);
        if (!w) return int(QDialog::Rejected);
        w->pathEdit()->setText(folder);
        w->yearEdit()->setText(QStringLiteral("2025"));
        w->CloseBtnClick();
        return w->result();
    });
    // Yes answers the new-folder question asked by CloseBtnClick.
    f.dialogs.answer(Answer::Yes);
    f.click(0, QStringLiteral("初期設定"));
    EXPECT_EQ(f.dm().DataFolder, folder + u'/');
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/QuiraData.db3")));
    EXPECT_TRUE(Sql::tableExists(f.db(), QStringLiteral("Book")));   // the schema step ran there
    EXPECT_EQ(f.dm().SchoolYear, 2025);
    // School year 2025 gives a year start of 1 April 2025.
    EXPECT_EQ(f.dm().YearStart, QDate(2025, 4, 1));
    EXPECT_EQ(f.main->dataFolderText(), folder + u'/');
    EXPECT_EQ(f.main->organizationText(), QStringLiteral("テスト小学校"));
    EXPECT_FALSE(f.dialogs.failed()) << f.dialogs.problems().join(u'|').toStdString();
}

// With no valid school year on a new data folder the schema step waits: the
// window showed a raw "no such table: Reg" when it opened and again on
// closing, and stayed open.
TEST(THead1, OpensAndClosesOnANewDataFolderWhoseSchemaWaitsForAValidYear)
{
    MenuFixture f;
    const QString folder = f.folder.root() + QStringLiteral("fresh/");
    QDir().mkpath(folder);
    f.dm().setHeadValue(QStringLiteral("PathName1"), folder);
    // A school year of 0 is refused by LoadSettings, so the schema step does not run and no Reg
    // table exists.
    f.dm().setHeadValue(QStringLiteral("nendo"), 0);
    f.main->FormActivate();
    f.main->LoadSettings();   // refuses the year: no schema step
    ASSERT_FALSE(Sql::tableExists(f.db(), QStringLiteral("Reg")));
    f.dialogs.clearShown();
    f.dialogs.onExec([&](QDialog* d) {
        auto* w = qobject_cast<THead1*>(d);
        EXPECT_NE(w, nullptr);
        if (!w) return int(QDialog::Rejected);
        // Opening on a database without Reg must show no message at all.
        EXPECT_TRUE(f.dialogs.texts().isEmpty()) << f.dialogs.texts().join(u'|').toStdString();
        EXPECT_TRUE(w->embargoEdit()->text().isEmpty());
        w->yearEdit()->setText(QStringLiteral("2024"));
        w->embargoEdit()->setText(QStringLiteral("5"));
        w->CloseBtnClick();
        EXPECT_EQ(w->result(), QDialog::Accepted);
        return w->result();
    });
    f.click(0, QStringLiteral("初期設定"));
    EXPECT_TRUE(f.dialogs.texts().isEmpty()) << f.dialogs.texts().join(u'|').toStdString();
    // The folder already ends with '/', so DataFolder equals it unchanged.
    EXPECT_EQ(f.dm().DataFolder, folder);
    EXPECT_TRUE(Sql::tableExists(f.db(), QStringLiteral("Book")));
    // The embargo days reach Reg only because closing with a valid year let the schema step make
    // the table.
    EXPECT_EQ(regN1(f.db()).toInt(), 5);
    EXPECT_EQ(f.dm().YearStart, QDate(2024, 4, 1));
}

TEST(TSetPathName, StoresTheFolderWithItsSeparatorAndTheDatabaseFollows)
{
    MainDbFolder f;
    ScriptedDialogs dialogs;
    const QString folder = f.root() + QStringLiteral("typed/Ralvo");
    {
        TSetPathName w(*f.dm);
        w.pathEdit()->setText(folder);
        w.CloseBtnClick();
        EXPECT_EQ(w.result(), QDialog::Accepted);
    }
    EXPECT_TRUE(QDir(folder).exists());
    EXPECT_EQ(f.dm->headValue(QStringLiteral("PathName1")).toString(), folder + u'/');
    EXPECT_TRUE(f.dm->SetDatabase());
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/QuiraData.db3")));
}

TEST(TSetPathName, CancelEndsTheProgramAtTheNextConnection)
{
    MainDbFolder f;
    ScriptedDialogs dialogs;
    f.dm->setHeadValue(QStringLiteral("PathName1"), f.root() + QStringLiteral("missing/"));
    int shown = 0;
    // SetDatabase calls this hook when the stored folder is missing. The dialog here is cancelled
    // after text is typed, so that text must not be stored.
    f.dm->showDataPathDialog = [&](TDM& dm) {
        ++shown;
        TSetPathName w(dm);
        w.pathEdit()->setText(QStringLiteral("ignored"));
        w.CancelBtnClick();
    };
    // The cancelled dialog makes SetDatabase fail after one showing and sets Terminated. The
    // stored path is left as it was.
    EXPECT_FALSE(f.dm->SetDatabase());
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(f.dm->Terminated);
    EXPECT_EQ(f.dm->headValue(QStringLiteral("PathName1")).toString(), f.root() + QStringLiteral("missing/"));
}

} // namespace

// The wholesaler account's password in the desktop's secret store. These
// tests run in a private D-Bus session with a keyring of its own (see
// support/with-keyring.sh); the NoKeyring ones run with no session bus.
#include "app/MenuFixture.h"
#include "app/U_Head1.h"
#include "data/LookupFixture.h"
#include "data/U_MakeTable.h"
#include "platform/SecretStore.h"
#include "platform/Sql.h"

#include <QFile>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

const QString kPassword = QStringLiteral("p&ss=wörd-パス9");

QByteArray workDatabaseBytes(TDM& dm)
{
    QFile f(dm.BaseFolder + QStringLiteral("HM.db3"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// No byte sequence of the password, in any form SQLite could store it.
void expectNoTrace(TDM& dm, const QString& password)
{
    const QByteArray file = workDatabaseBytes(dm);
    EXPECT_FALSE(file.contains(password.toUtf8())) << "UTF-8";
    const QByteArray utf16(reinterpret_cast<const char*>(password.utf16()), password.size() * 2);
    EXPECT_FALSE(file.contains(utf16)) << "UTF-16";
    EXPECT_TRUE(dm.headValue(QStringLiteral("PathName4")).toString().isEmpty());
}

void closeSettings(MenuFixture& f, const QString& password)
{
    THead1 w(f.dm());
    w.marcUserEdit()->setText(QStringLiteral("lib user"));
    w.marcPasswordEdit()->setText(password);
    w.CloseBtnClick();
    EXPECT_EQ(w.result(), QDialog::Accepted);
}

// The main window's first activation over a work database that an earlier
// revision left with the password in its settings row.
struct EarlierRevision {
    explicit EarlierRevision(const QString& left)
    {
        folder.dm->setHeadValue(QStringLiteral("PathName4"), left);
        main = std::make_unique<TMain>(*folder.dm);
        windows = std::make_unique<TWindows>(*folder.dm, *main);
        main->FormActivate();
    }
    MainDbFolder folder;
    ScriptedDialogs dialogs;
    std::unique_ptr<TMain> main;
    std::unique_ptr<TWindows> windows;
};

TEST(MarcPassword, SettingsWindowKeepsItInTheKeyringOnly)
{
    MenuFixture f;
    closeSettings(f, kPassword);
    EXPECT_EQ(f.dialogs.texts(), QStringList());
    EXPECT_EQ(f.dm().MarcPassword, kPassword);

    const SecretStore::Result stored = SecretStore::read(f.dm().marcPasswordKey());
    ASSERT_TRUE(stored.ok()) << stored.error.toStdString();
    EXPECT_EQ(stored.text, kPassword);
    expectNoTrace(f.dm(), kPassword);
    EXPECT_EQ(f.dm().headValue(QStringLiteral("PathName3")).toString(), QStringLiteral("lib user"));

    // The next start reads it back, and the window shows it masked.
    f.dm().MarcPassword.clear();
    f.dm().LoadMarcPassword();
    EXPECT_EQ(f.dm().MarcPassword, kPassword);
    THead1 w(f.dm());
    EXPECT_EQ(w.marcPasswordEdit()->text(), kPassword);
    EXPECT_EQ(w.marcPasswordEdit()->echoMode(), QLineEdit::Password);
}

TEST(MarcPassword, EmptyPasswordIsForgotten)
{
    MenuFixture f;
    closeSettings(f, kPassword);
    closeSettings(f, QString());
    EXPECT_EQ(SecretStore::read(f.dm().marcPasswordKey()).status, SecretStore::Status::NotFound);
    f.dm().LoadMarcPassword();
    EXPECT_EQ(f.dm().MarcPassword, QString());
    EXPECT_EQ(f.dialogs.texts(), QStringList());
}

TEST(MarcPassword, TwoWorkDatabasesKeepTheirOwn)
{
    MenuFixture a;
    closeSettings(a, QStringLiteral("first"));
    MenuFixture b;
    closeSettings(b, QStringLiteral("second"));
    EXPECT_NE(a.dm().marcPasswordKey(), b.dm().marcPasswordKey());
    EXPECT_EQ(SecretStore::read(a.dm().marcPasswordKey()).text, QStringLiteral("first"));
    EXPECT_EQ(SecretStore::read(b.dm().marcPasswordKey()).text, QStringLiteral("second"));
}

TEST(MarcPassword, EarlierRevisionsPasswordMovesIntoTheKeyring)
{
    EarlierRevision start(QStringLiteral("old-secret-42"));
    TDM& dm = *start.folder.dm;
    EXPECT_EQ(dm.MarcPassword, QStringLiteral("old-secret-42"));
    EXPECT_EQ(SecretStore::read(dm.marcPasswordKey()).text, QStringLiteral("old-secret-42"));
    expectNoTrace(dm, QStringLiteral("old-secret-42"));
    EXPECT_EQ(start.dialogs.texts(), QStringList());
}

// The settings row of an earlier revision (HostName 20 wide, with or without
// ID), written and rewritten by the earlier program without zeroing freed
// bytes, so older copies of the row lie in the file's free space too.
void makeEarlierHead(TDM& dm, bool withId, const QString& password)
{
    QSqlDatabase hm = dm.hmDb();
    QString ddl = Sql::scalar(hm, QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'head'")).toString();
    ASSERT_TRUE(ddl.contains(QStringLiteral("HostName VARChar(100)"))) << ddl.toStdString();
    ddl.replace(QStringLiteral("HostName VARChar(100)"), QStringLiteral("HostName VARChar(20)"));
    if (!withId) ddl.replace(QStringLiteral("ID INT PRIMARY KEY, "), QString());
    Sql::exec(hm, QStringLiteral("PRAGMA secure_delete = OFF"));
    Sql::exec(hm, QStringLiteral("DROP TABLE head"));
    Sql::exec(hm, ddl);
    Sql::exec(hm, QStringLiteral("INSERT INTO head (meisyou, PathName3, PathName4) VALUES ('学校', 'lib user', ?)"),
              {password});
    for (const char* name : {"第一小学校", "第二小", "市立第三小学校図書館"})
        Sql::exec(hm, QStringLiteral("UPDATE head SET meisyou = ?"), {QString::fromUtf8(name)});
}

TEST(MarcPassword, NoCopyIsLeftInAnEarlierWorkDatabaseOnceTheKeyringHoldsIt)
{
    const QString secret = QStringLiteral("old-secret-42");
    for (const bool withId : {false, true}) {
        MainDbFolder folder;
        ScriptedDialogs dialogs;
        TDM& dm = *folder.dm;
        makeEarlierHead(dm, withId, secret);
        ASSERT_TRUE(workDatabaseBytes(dm).contains(secret.toUtf8())) << "the earlier file holds it";
        TMakeTable(dm).MakeHead();
        const QString kept = withId ? QStringLiteral("Head_old") : QStringLiteral("Head_aa");
        ASSERT_TRUE(Sql::tableExists(dm.hmDb(), kept));
        dm.LoadMarcPassword();
        EXPECT_EQ(dm.MarcPassword, secret);
        EXPECT_EQ(SecretStore::read(dm.marcPasswordKey()).text, secret);
        expectNoTrace(dm, secret);
        EXPECT_EQ(Sql::scalar(dm.hmDb(), QStringLiteral("SELECT COUNT(*) FROM %1 WHERE PathName4 IS NOT NULL").arg(kept))
                      .toInt(),
                  0);
        EXPECT_EQ(dm.headValue(QStringLiteral("meisyou")).toString(), QStringLiteral("市立第三小学校図書館"));
        EXPECT_EQ(dialogs.texts(), QStringList());
    }
}

// A later start finds the password in the keyring and the old settings table
// an earlier migration kept still holding it: that copy goes too.
TEST(MarcPassword, AnOldSettingsTableIsEmptiedWhenTheKeyringAlreadyHoldsIt)
{
    MainDbFolder folder;
    TDM& dm = *folder.dm;
    const QString secret = QStringLiteral("kept-in-head-old");
    ASSERT_TRUE(SecretStore::write(dm.marcPasswordKey(), secret).ok());
    Sql::runScript(dm.hmDb(), QStringLiteral("CREATE TABLE Head_old AS SELECT * FROM head;"
                                             "UPDATE Head_old SET PathName4 = 'kept-in-head-old';"));
    dm.LoadMarcPassword();
    EXPECT_EQ(dm.MarcPassword, secret);
    expectNoTrace(dm, secret);
}

class StoredPasswordLookup : public lookuptest::LookupTest {};

TEST_F(StoredPasswordLookup, LookUpSendsThePasswordFromTheKeyring)
{
    ASSERT_TRUE(dm().SaveMarcPassword(QStringLiteral("p&ss=wörd")));
    dm().MarcPassword.clear();
    dm().LoadMarcPassword();
    serve(QStringLiteral("/search/"), QStringLiteral("marc_search.json"), "application/json");
    serve(QStringLiteral("/book/"), QStringLiteral("marc_record.json"), "application/json");
    dm().NewMarc(QStringLiteral("978410101001"), QStringLiteral("Book"));
    ASSERT_FALSE(server.requests().isEmpty());
    EXPECT_EQ(server.requests().at(0).body, QByteArray("id=lib+user&pw=p%26ss%3Dw%C3%B6rd&isbn=9784101010014"));
}

// Without a secret store the password serves this run only, the user is told
// once, and nothing is written in the clear.
TEST(NoKeyring, TypedPasswordServesThisRunOnly)
{
    MenuFixture f;
    closeSettings(f, kPassword);
    ASSERT_EQ(f.dialogs.count(), 1);
    EXPECT_EQ(f.dialogs.last().caption, QStringLiteral("警告"));
    EXPECT_TRUE(f.dialogs.last().text.contains(QStringLiteral("保存できません"))) << f.dialogs.last().text.toStdString();
    EXPECT_EQ(f.dm().MarcPassword, kPassword);
    expectNoTrace(f.dm(), kPassword);

    // Closing again without a change says nothing more.
    f.dialogs.clearShown();
    closeSettings(f, kPassword);
    EXPECT_EQ(f.dialogs.texts(), QStringList());
}

// The value typed in the settings window holds until the program ends, an
// empty one too, although the earlier revision's password is still in the
// file: the settings are read again as soon as the window closes.
TEST(NoKeyring, TypedPasswordHoldsUntilTheProgramEndsEvenEmpty)
{
    MenuFixture f;
    f.dm().setHeadValue(QStringLiteral("PathName4"), QStringLiteral("old-secret-42"));
    f.dm().LoadMarcPassword();
    ASSERT_EQ(f.dm().MarcPassword, QStringLiteral("old-secret-42"));
    for (const QString& typed : {kPassword, QString()}) {
        f.dialogs.clearShown();
        closeSettings(f, typed);
        f.main->LoadSettings();   // as after every closing of the settings window
        EXPECT_EQ(f.dm().MarcPassword, typed);
        // The replaced password is not kept in the clear.
        expectNoTrace(f.dm(), QStringLiteral("old-secret-42"));
    }
}

TEST(NoKeyring, EarlierRevisionsPasswordStaysUntilAKeyringTakesIt)
{
    EarlierRevision start(QStringLiteral("old-secret-42"));
    TDM& dm = *start.folder.dm;
    EXPECT_EQ(dm.MarcPassword, QStringLiteral("old-secret-42"));
    EXPECT_EQ(dm.headValue(QStringLiteral("PathName4")).toString(), QStringLiteral("old-secret-42"));
    EXPECT_EQ(start.dialogs.texts(), QStringList());
}

} // namespace

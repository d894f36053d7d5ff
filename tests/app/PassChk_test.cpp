// The start-up password and the organisation name, driven through the real
// prompt and dialog on the offscreen platform over a real work database.
#include "support/ProgramFolder.h"
#include "app/TWindows.h"
#include "app/U_Main.h"
#include "app/U_PW.h"
#include "app/U_PassChk.h"
#include "app/U_SetUphoujinmei.h"
#include "data/U_DM.h"
#include "data/U_MakeTable.h"
#include "platform/Dialogs.h"
#include "platform/Sql.h"
#include "support/ScriptedDialogs.h"
#include "support/TempFolder.h"
#include "support/LibraryNote.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace {

// Drives the next modal window, which must be a `Window`: shows it, runs the
// script on it, and returns its result. `shown` collects the captions.
template <class Window>
std::function<int(QDialog*)> drive(QStringList& shown, std::function<void(Window&)> script)
{
    return [&shown, script](QDialog* dialog) {
        shown << dialog->windowTitle();
        auto* window = qobject_cast<Window*>(dialog);
        if (!window) {
            ADD_FAILURE() << "unexpected window " << dialog->windowTitle().toStdString();
            return int(QDialog::Rejected);
        }
        dialog->setResult(QDialog::Rejected);
        dialog->show();
        script(*window);
        const int result = dialog->result();
        dialog->hide();
        return result;
    };
}

// Types into the prompt as a user would (only what the prompt takes sticks) and presses OK.
std::function<void(TPW&)> typePassword(const QString& text)
{
    return [text](TPW& pw) {
        pw.Edit1()->selectAll();
        QTest::keyClick(pw.Edit1(), Qt::Key_Backspace);
        QTest::keyClicks(pw.Edit1(), text);
        QTest::mouseClick(pw.Button1(), Qt::LeftButton);
    };
}

class PassChkTest : public ::testing::Test {
protected:
    void TearDown() override { m_dm.reset(); }

    // A work database after its first start: PM5 8607, no organisation name.
    TDM& dm()
    {
        if (!m_dm) {
            m_dm = std::make_unique<TDM>();
            TMakeTable(*m_dm).MakeHead();
        }
        return *m_dm;
    }

    bool startInt()
    {
        TPW pw;
        return TPassChk(dm(), pw).StartInt();
    }

    // Answers for the password prompt and the name dialog.
    void password(std::function<void(TPW&)> script) { m_dialogs.onExec(drive<TPW>(m_shown, std::move(script))); }
    void name(std::function<void(TSetUphoujinmei&)> script)
    {
        m_dialogs.onExec(drive<TSetUphoujinmei>(m_shown, std::move(script)));
    }

    ProgramFolder m_folder;
    ScriptedDialogs m_dialogs;
    QStringList m_shown;
    const QString m_program = m_folder.program();
    const QString m_data = m_folder.data();
    std::unique_ptr<TDM> m_dm;
};

} // namespace

TEST_F(PassChkTest, PasswordRules)
{
    struct Case {
        QVariant stored;                // head.PM5
        std::optional<QString> typed;   // nothing: OK on the pre-filled prompt
        bool accepted;
    };
    const Case cases[] = {
        {8607, std::nullopt, true},
        {8607, QStringLiteral("8607"), true},
        {8607, QStringLiteral("8608"), false},
        {QVariant(), QStringLiteral("8607"), true},
        {QVariant(), QStringLiteral("0000"), false},
        {0, std::nullopt, true},
        {0, QStringLiteral("0000"), false},
        {42, QStringLiteral("0042"), true},
        {42, QStringLiteral("42"), false},
        {93517, QStringLiteral("8607"), true},
        {93517, QStringLiteral("93517"), false},   // only "9351" fits the prompt
        {1234, QStringLiteral("1234"), true},
        {1234, std::nullopt, false},
        {1234, QStringLiteral("6093"), true},      // service code
        {42, QStringLiteral("6093"), true},
        {1234, QString(), false},
        // A five-digit password of an earlier revision fits the prompt whole.
        {12345, QStringLiteral("12345"), true},
        {12345, QStringLiteral("1234"), false},
        {12345, QStringLiteral("6093"), true},
    };
    dm().setHeadValue(QStringLiteral("meisyou"), QStringLiteral("市立図書館"));
    for (const Case& c : cases) {
        dm().setHeadValue(QStringLiteral("PM5"), c.stored);
        password(c.typed ? typePassword(*c.typed) : [](TPW& pw) { QTest::mouseClick(pw.Button1(), Qt::LeftButton); });
        EXPECT_EQ(startInt(), c.accepted) << c.stored.toString().toStdString() << " / "
                                          << c.typed.value_or(QStringLiteral("(pre-filled)")).toStdString();
    }
    // Neither a refusal nor an acceptance says anything, and the name is not asked for.
    EXPECT_EQ(m_dialogs.count(), 0);
    EXPECT_EQ(m_shown.count(QStringLiteral("法人名登録")), 0);
    EXPECT_EQ(m_dialogs.pending(), 0);
    EXPECT_EQ(dm().OrganizationName, QStringLiteral("市立図書館"));
}

TEST_F(PassChkTest, PromptIsMaskedFourCharactersPrefilledWithTheDefault)
{
    TPW pw;
    EXPECT_EQ(pw.windowTitle(), QStringLiteral("ユーザーパスワード入力"));
    QStringList labels;
    for (auto* l : pw.findChildren<QLabel*>()) labels << l->text();
    EXPECT_EQ(labels, QStringList({"４桁のパスワード（数値）を入れてください。", "パスワードの既定値は'8607'です。"}));
    EXPECT_EQ(pw.Edit1()->text(), QStringLiteral("8607"));
    EXPECT_EQ(pw.Edit1()->maxLength(), 4);
    EXPECT_EQ(pw.Edit1()->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(pw.Edit1()->testAttribute(Qt::WA_InputMethodEnabled));
    EXPECT_TRUE(pw.Button1()->isDefault());
    EXPECT_EQ(pw.Button1()->text(), QStringLiteral("OK"));
}

TEST_F(PassChkTest, ServiceCodeIsASettingOfTheInstallation)
{
    QFile ini(m_program + QStringLiteral("Quira.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Start]\nServiceCode=7777\n");
    ini.close();
    dm().setHeadValue(QStringLiteral("meisyou"), QStringLiteral("市立図書館"));
    dm().setHeadValue(QStringLiteral("PM5"), 1234);
    password(typePassword(QStringLiteral("6093")));
    EXPECT_FALSE(startInt());
    password(typePassword(QStringLiteral("7777")));
    EXPECT_TRUE(startInt());
    // The shared data never holds it.
    EXPECT_EQ(Sql::scalar(dm().hmDb(), QStringLiteral("SELECT COUNT(*) FROM head WHERE PM5 = 7777")).toInt(), 0);
}

TEST_F(PassChkTest, OrganisationNameDialogInsistsOnANameAndStoresItAsTyped)
{
    int attempts = 0;
    bool stayedOpen = false;
    password(typePassword(QStringLiteral("8607")));
    name([&](TSetUphoujinmei& d) {
        EXPECT_FALSE(d.windowFlags().testFlag(Qt::WindowCloseButtonHint));
        for (const QString& typed : {QStringLiteral(" 　 "), QStringLiteral("○○町立　第一小学校 ")}) {
            ++attempts;
            d.Edit1()->setText(typed);
            QTest::mouseClick(d.Button1(), Qt::LeftButton);
            if (attempts == 1) {
                stayedOpen = d.isVisible();
                QTest::keyClick(&d, Qt::Key_Escape);
                stayedOpen = stayedOpen && d.isVisible();
            }
        }
    });
    EXPECT_TRUE(startInt());
    EXPECT_EQ(m_shown, QStringList({"ユーザーパスワード入力", "法人名登録"}));
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(dm().OrganizationName, QStringLiteral("○○町立第一小学校"));
    EXPECT_EQ(dm().headValue(QStringLiteral("meisyou")).toString(), QStringLiteral("○○町立　第一小学校 "));

    // Once named, a start asks only for the password.
    m_shown.clear();
    password(typePassword(QStringLiteral("8607")));
    EXPECT_TRUE(startInt());
    EXPECT_EQ(m_shown, QStringList({"ユーザーパスワード入力"}));
}

// The whole first start of a new machine through the main window.
TEST_F(PassChkTest, FirstStartCreatesTheMainDatabaseOnlyAfterTheRightPassword)
{
    for (bool right : {false, true}) {
        SCOPED_TRACE(right ? "right password" : "wrong password");
        m_dm.reset();
        QFile::remove(m_data + QStringLiteral("QuiraData.db3"));
        QFile::remove(m_program + QStringLiteral("HM.db3"));
        installWorkDatabase(m_program);
        m_dialogs.clearShown();
        password(typePassword(right ? QStringLiteral("8607") : QStringLiteral("1111")));
        if (right)
            name([](TSetUphoujinmei& d) {
                d.Edit1()->setText(QStringLiteral("市立第一小学校"));
                QTest::mouseClick(d.Button1(), Qt::LeftButton);
            });

        m_dm = std::make_unique<TDM>();
        TMain main(*m_dm);
        TWindows windows(*m_dm, main);
        ASSERT_TRUE(main.FormShow());
        m_dm->setHeadValue(QStringLiteral("PathName1"), m_data);
        noteEarlierLibrary(*m_dm);
        main.FormActivate();

        EXPECT_EQ(m_dm->Terminated, !right);
        EXPECT_EQ(m_dialogs.count(), 0) << m_dialogs.texts().join(u'\n').toStdString();
        EXPECT_EQ(m_dialogs.pending(), 0);
        // The main database was connected either way; only the accepted start built it.
        ASSERT_TRUE(QFile::exists(m_data + QStringLiteral("QuiraData.db3")));
        EXPECT_EQ(Sql::tableExists(m_dm->mainDb(), QStringLiteral("Book")), right);
        if (right) {
            EXPECT_EQ(Sql::scalar(m_dm->mainDb(), QStringLiteral("SELECT COUNT(*) FROM NDC")).toInt(), 99);
            EXPECT_EQ(m_dm->headValue(QStringLiteral("meisyou")).toString(), QStringLiteral("市立第一小学校"));
            EXPECT_EQ(main.organizationText(), QStringLiteral("市立第一小学校"));
        }
        m_dm->closeMain();
    }
}

// The application object's guard: an error that leaves a handler is shown,
// what the action left open is rolled back, and the program goes on.
#include "platform/Failure.h"
#include "platform/GuardedApplication.h"
#include "platform/ScopeGuard.h"
#include "support/MainDbFolder.h"
#include "support/ScriptedDialogs.h"

#include <QApplication>
#include <QPushButton>
#include <gtest/gtest.h>
#include <new>
#include <typeinfo>

namespace {

// Clicks the button as an event, so that an error leaving the handler meets
// the application's guard as a real click's does.
void clickThroughEventLoop(QPushButton& button)
{
    QMetaObject::invokeMethod(&button, &QPushButton::click, Qt::QueuedConnection);
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

TEST(ErrorGuard, HandlerErrorIsShownAndWhatItLeftOpenIsRolledBack)
{
    MainDbFolder folder;
    ScriptedDialogs dialogs;
    TDM& dm = *folder.dm;
    QPushButton run(QStringLiteral("実行"));
    int runs = 0;
    QObject::connect(&run, &QPushButton::clicked, [&] {
        ++runs;
        const ScopeGuard on = disabledDuring(&run);
        QApplication::setOverrideCursor(Qt::WaitCursor);   // left behind by the failure
        Sql::exec(dm.mainDb(), QStringLiteral("BEGIN IMMEDIATE"));
        Sql::exec(dm.mainDb(), QStringLiteral("INSERT INTO Name (NAME_ID, seito_No, NAME) VALUES ('100001','10101','山田')"));
        Sql::exec(dm.hmDb(), QStringLiteral("BEGIN IMMEDIATE"));
        Sql::exec(dm.hmDb(), QStringLiteral("UPDATE head SET meisyou='途中'"));
        throw Sql::Error(QStringLiteral("database or disk is full"));
    });

    clickThroughEventLoop(run);
    ASSERT_EQ(runs, 1);
    ASSERT_EQ(dialogs.count(), 1);
    // The user reads the kind of failure in Japanese; SQLite's words are the box's details.
    EXPECT_EQ(dialogs.last().text, Failure::sentence(Failure::Kind::Full));
    EXPECT_EQ(dialogs.last().icon, Dialogs::Icon::Error);
    EXPECT_FALSE(Sql::inTransaction(dm.mainDb()));
    EXPECT_FALSE(Sql::inTransaction(dm.hmDb()));
    EXPECT_EQ(Sql::scalar(dm.mainDb(), QStringLiteral("SELECT COUNT(*) FROM Name")).toInt(), 0);
    EXPECT_NE(dm.headValue(QStringLiteral("meisyou")).toString(), QStringLiteral("途中"));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(run.isEnabled()) << "the scope guard puts the button back";

    // The program goes on: the same button works again.
    clickThroughEventLoop(run);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(dialogs.count(), 2);
}

struct ErrorCase {
    std::function<void()> raise;
    const char* shown;
};

TEST(ErrorGuard, ShowsTheErrorsOwnTextNeverATypeName)
{
    const QString generic = QStringLiteral("処理中にエラーが発生したため、処理を中断しました。");
    const ErrorCase cases[] = {
        {[] { throw Sql::Error(QStringLiteral("database is locked")); }, "database is locked"},
        {[] { throw std::runtime_error("ファイルに書き込めません。"); }, "ファイルに書き込めません。"},
        {[] { throw std::bad_alloc(); }, "メモリが不足したため、処理を中断しました。"},
        {[] { throw std::bad_cast(); }, nullptr},
        {[] { throw std::runtime_error(""); }, nullptr},
        {[] { throw 42; }, nullptr},
    };
    for (const ErrorCase& c : cases) {
        std::exception_ptr error;
        try {
            c.raise();
        } catch (...) {
            error = std::current_exception();
        }
        const QString text = GuardedApplication::errorText(error);
        EXPECT_EQ(text, c.shown ? QString::fromUtf8(c.shown) : generic);
        EXPECT_FALSE(text.contains(QStringLiteral("std::")));
    }
}

TEST(ErrorGuard, TestsRunUnderTheProgramsApplicationObject)
{
    EXPECT_NE(dynamic_cast<GuardedApplication*>(QCoreApplication::instance()), nullptr);
}

} // namespace

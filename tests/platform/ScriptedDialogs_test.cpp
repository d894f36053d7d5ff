/*
 * While a ScriptedDialogs lives, Dialogs calls take its queued replies in order and record each
 * text shown. A question with nothing queued gets a refusing reply and marks the script as failed.
 */
#include "support/ScriptedDialogs.h"

#include <QLineEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

TEST(ScriptedDialogs, AnswersInOrderAndFlagsUnansweredQuestions)
{
    ScriptedDialogs dialogs;
    // answer() returns the script, so calls chain: Yes goes to the next ask and Cancel to the ask3
    // after it.
    dialogs.answer(Dialogs::Answer::Yes).answer(Dialogs::Answer::Cancel);
    EXPECT_TRUE(Dialogs::ask(QStringLiteral("一つ目")));
    EXPECT_EQ(Dialogs::ask3(QStringLiteral("二つ目")), Dialogs::Answer::Cancel);
    Dialogs::warning(QStringLiteral("注意"));
    // A warning takes no queued answer, so it neither uses one up nor marks a failure.
    EXPECT_FALSE(dialogs.failed());
    EXPECT_EQ(dialogs.last().caption, QStringLiteral("警告"));

    EXPECT_FALSE(Dialogs::ask(QStringLiteral("三つ目")));
    EXPECT_TRUE(dialogs.failed());
    EXPECT_EQ(dialogs.texts(), (QStringList{"一つ目", "二つ目", "注意", "三つ目"}));
    EXPECT_EQ(dialogs.pending(), 0);
}

TEST(ScriptedDialogs, DrivesModalWindowsAndChoosers)
{
    ScriptedDialogs dialogs;
    QDialog window;
    auto* edit = new QLineEdit(&window);
    (new QVBoxLayout(&window))->addWidget(edit);
    dialogs.onExec([](QDialog* d) {
        d->findChild<QLineEdit*>()->setText(QStringLiteral("入力"));
        d->accept();
        return d->result();
    });
    EXPECT_EQ(Dialogs::exec(&window), QDialog::Accepted);
    EXPECT_EQ(edit->text(), QStringLiteral("入力"));
    // The one queued handler has been used, so this exec finds nothing and returns Rejected.
    EXPECT_EQ(Dialogs::exec(&window), QDialog::Rejected) << "nothing queued: closed";

    dialogs.fileName(QStringLiteral("/tmp/a.csv")).folder(QStringLiteral("/tmp/bk"));
    EXPECT_EQ(Dialogs::openFileName(QStringLiteral("開く")), QStringLiteral("/tmp/a.csv"));
    EXPECT_EQ(Dialogs::folder(QStringLiteral("保存先")), QStringLiteral("/tmp/bk"));
    EXPECT_FALSE(dialogs.failed());
    // No name is left for this chooser, so it returns an empty string and marks the script as
    // failed.
    EXPECT_EQ(Dialogs::saveFileName(QStringLiteral("保存")), QString());
    EXPECT_TRUE(dialogs.failed());
}

/*
 * Tests the shared number-range dialog through a menu fixture: one instance made at start-up, its
 * texts copied into the data module's range fields on either button, and a warning when a box is
 * left without an integer. The fixture's dialog hook runs in place of the modal loop, so each
 * showing runs the given steps against the live dialog and returns whatever result the clicked
 * button set. The same instance serves every showing within a test, which is why a later showing
 * finds the text an earlier one left.
 */
#include "catalogue/U_SetRenge0.h"

#include "app/MenuFixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

class SetRenge0Test : public ::testing::Test {
protected:
    // Always the single instance TSetRenge0::shared() hands out; the first test checks it is the
    // very object the fixture's windows hold.
    TSetRenge0& dialog() { return *TSetRenge0::shared(); }
    // Shows the shared dialog as the caller does, with the user's steps inside.
    int show(const std::function<void(TSetRenge0&)>& steps)
    {
        // The hook runs instead of the real event loop: the steps click a button, that sets the
        // dialog's result, and the result becomes the value Dialogs::exec returns.
        f.dialogs.onExec([&](QDialog* d) {
            steps(*static_cast<TSetRenge0*>(d));
            return d->result();
        });
        return Dialogs::exec(&dialog());
    }

    // Builds the windows, including the shared dialog, and intercepts every dialog shown during a
    // test.
    MenuFixture f;
};

TEST_F(SetRenge0Test, TheStartCreatesOneSharedInstance)
{
    ASSERT_NE(f.windows->SetRenge0, nullptr);
    EXPECT_EQ(TSetRenge0::shared(), f.windows->SetRenge0.get());
    EXPECT_EQ(dialog().windowTitle(), QStringLiteral("範囲の指定"));
    EXPECT_EQ(dialog().prompt()->text(), QStringLiteral("図書の登録番号を入力"));
    EXPECT_EQ(dialog().fromBox()->maxLength(), 12);
}

TEST_F(SetRenge0Test, RunReturnsTheTextsAndASecondUseShowsThemAgain)
{
    // With the boxes untouched, Run stores the dialog's starting texts, "1" and "0".
    EXPECT_EQ(show([](TSetRenge0& d) { d.runButton()->click(); }), int(QDialog::Accepted));
    EXPECT_EQ(f.dm().RangeFromText, QStringLiteral("1"));
    EXPECT_EQ(f.dm().RangeToText, QStringLiteral("0"));

    show([](TSetRenge0& d) {
        d.fromBox()->setText(QStringLiteral("100"));
        d.toBox()->setText(QStringLiteral("250"));
        d.runButton()->click();
    });
    // Captured inside the hook to show that the third showing starts from the "100" the second one
    // stored, not from the starting text.
    QString shownFrom;
    // Cancel hands the texts back as well.
    EXPECT_EQ(show([&](TSetRenge0& d) {
                  shownFrom = d.fromBox()->text();
                  d.toBox()->setText(QStringLiteral("300"));
                  d.cancelButton()->click();
              }),
              int(QDialog::Rejected));
    EXPECT_EQ(shownFrom, QStringLiteral("100"));
    EXPECT_EQ(f.dm().RangeFromText, QStringLiteral("100"));
    EXPECT_EQ(f.dm().RangeToText, QStringLiteral("300"));
}

TEST_F(SetRenge0Test, LeavingABoxWithoutAnIntegerWarnsAndKeepsTheText)
{
    // Each case pairs a text with whether leaving the box warns: "12" and "-3" pass as signed
    // integers, while a letter, an empty box and a decimal point all warn.
    const std::pair<const char*, bool> cases[] = {{"12", false}, {"-3", false}, {"1a", true}, {"", true}, {"1.5", true}};
    for (const auto& [text, warned] : cases) {
        f.dialogs.clearShown();
        dialog().toBox()->setText(QString::fromUtf8(text));
        // EditExit is called directly, as leaving the box would call it; in every case the text
        // stays as typed, warned or not.
        dialog().EditExit(dialog().toBox());
        EXPECT_EQ(f.dialogs.count(), warned ? 1 : 0) << text;
        if (warned) {
            EXPECT_EQ(f.dialogs.last().text, QStringLiteral("入力したデータは数値ではありません。"));
            EXPECT_EQ(f.dialogs.last().icon, Dialogs::Icon::Error);
        }
        EXPECT_EQ(dialog().toBox()->text(), QString::fromUtf8(text));
    }
}

} // namespace

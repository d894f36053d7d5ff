/*
 * Checks that the label-print page opens the right window for each button and asks for the right
 * manual page for each link. Every modal exec is answered by a script that records the dialog's
 * title. Each of the three print buttons must open a dialog with its own title, and the two link
 * buttons must each emit manualRequested once, in click order.
 */
#include "catalogue/LabelPrintPage.h"

#include "support/MainDbFolder.h"
#include "support/ScriptedDialogs.h"

#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

TEST(LabelPrintPage, ButtonsOpenTheirWindowsAndLinksAskForTheirPages)
{
    MainDbFolder db;
    ScriptedDialogs dialogs;
    LabelPrintPage page(*db.dm);
    QStringList opened;
    // Finds a button by its exact caption. It returns null when no caption matches, so the
    // ASSERT_TRUE below reports the missing caption instead of clicking through a null pointer.
    const auto find = [&page](const QString& caption) {
        for (QPushButton* b : page.findChildren<QPushButton*>())
            if (b->text() == caption) return b;
        return static_cast<QPushButton*>(nullptr);
    };
    for (const char* caption : {"バーコード連番印刷", "書名付ﾊﾞｰｺｰﾄﾞ印刷", "背表紙ラベル印刷"}) {
        dialogs.onExec([&opened](QDialog* d) {
            opened << d->windowTitle();
            return 0;
        });
        QPushButton* b = find(QString::fromUtf8(caption));
        ASSERT_TRUE(b) << caption;
        b->click();
    }
    EXPECT_EQ(opened, (QStringList{"図書のバーコード印刷（１）", "図書のバーコード印刷(2)", "図書のバーコード印刷(3)"}));
    QSignalSpy spy(&page, &LabelPrintPage::manualRequested);
    find(QStringLiteral("ラベルシールの参考品番"))->click();
    find(QStringLiteral("バーコードラベルの印刷について"))->click();
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("LabelSheets"));
    EXPECT_EQ(spy.at(1).at(0).toString(), QStringLiteral("LabelPrinting"));
}

#pragma once
// The main window over real databases in a temporary program folder, past
// its first activation, with every message and question scripted.
#include "app/MainMenu.h"
#include "app/TWindows.h"
#include "app/U_Main.h"
#include "support/MainDbFolder.h"
#include "support/ScriptedDialogs.h"

#include <QAbstractButton>
#include <memory>

struct MenuFixture {
    MenuFixture()
    {
        folder.dm->setHeadValue(QStringLiteral("meisyou"), QStringLiteral("テスト小学校"));
        main = std::make_unique<TMain>(*folder.dm);
        windows = std::make_unique<TWindows>(*folder.dm, *main);
        main->FormActivate();   // the password prompt keeps its pre-filled default
        dialogs.clearShown();
    }
    TDM& dm() { return *folder.dm; }
    MainMenu& menu() { return *main->menu(); }
    QSqlDatabase db() { return folder.db(); }
    void click(int tab, const QString& caption)
    {
        QAbstractButton* b = menu().button(tab, caption);
        ASSERT_NE(b, nullptr) << caption.toStdString();
        b->click();
    }

    MainDbFolder folder;
    ScriptedDialogs dialogs;
    std::unique_ptr<TMain> main;
    std::unique_ptr<TWindows> windows;
};

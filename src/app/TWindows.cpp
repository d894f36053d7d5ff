/*
 * Creates the windows that live for the whole run, each bound to the data module or to the main
 * window's widget, and publishes six of them through their setShared hooks. The destructor
 * withdraws those six pointers before the members themselves are destroyed.
 */
#include "app/TWindows.h"

#include "app/MainContext.h"
#include "app/U_PW.h"
#include "app/U_PassChk.h"
#include "catalogue/U_SetRenge0.h"
#include "catalogue/U_FBook_WK6.h"
#include "catalogue/U_FBook_WK7.h"
#include "catalogue/U_FBook_chkOut.h"
#include "catalogue/U_SetRenge1.h"
#include "circulation/U_Fgyoumu1_W2.h"
#include "circulation/U_Name_Search.h"
#include "circulation/U_kakunin.h"
#include "data/U_MakeTable.h"

TWindows::TWindows(TDM& dm, MainContext& main)
{
    PW = std::make_unique<TPW>(main.widget());
    // PW is made first because the password check keeps a reference to it.
    PassChk = std::make_unique<TPassChk>(dm, *PW);
    SetRenge0 = std::make_unique<TSetRenge0>(dm, main.widget());
    TSetRenge0::setShared(SetRenge0.get());
    Name_Search = std::make_unique<TName_Search>(dm, main.widget());
    TName_Search::setShared(Name_Search.get());
    FBook_chkOut = std::make_unique<TFBook_chkOut>(main.widget());
    TFBook_chkOut::setShared(FBook_chkOut.get());
    kakunin = std::make_unique<Tkakunin>(main.widget());
    Tkakunin::setShared(kakunin.get());
    Fgyoumu1_W2 = std::make_unique<TFgyoumu1_W2>(dm, main.widget());
    TFgyoumu1_W2::setShared(Fgyoumu1_W2.get());
    SetRenge1 = std::make_unique<TSetRenge1>(dm, main.widget());
    TSetRenge1::setShared(SetRenge1.get());
    FBook_WK6 = std::make_unique<TFBook_WK6>(dm, main.widget());
    FBook_WK7 = std::make_unique<TFBook_WK7>(dm, main.widget());
    MakeTable = std::make_unique<TMakeTable>(dm);
    // Handed over last, so the main context never sees a partly built set.
    main.setWindows(this);
}

// The body runs before the members are destroyed in reverse order of declaration, so no published
// pointer outlives its window.
TWindows::~TWindows()
{
    // The shared instances go with their windows.
    TSetRenge0::setShared(nullptr);
    TName_Search::setShared(nullptr);
    TFBook_chkOut::setShared(nullptr);
    Tkakunin::setShared(nullptr);
    TFgyoumu1_W2::setShared(nullptr);
    TSetRenge1::setShared(nullptr);
}

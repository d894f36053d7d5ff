#include "app/TWindows.h"

#include "app/U_Main.h"
#include "app/U_PW.h"
#include "app/U_PassChk.h"
#include "catalogue/U_SetRenge0.h"
#include "circulation/U_Fgyoumu1_W2.h"
#include "circulation/U_Name_Search.h"
#include "circulation/U_kakunin.h"
#include "data/U_MakeTable.h"

TWindows::TWindows(TDM& dm, TMain& main)
{
    PW = std::make_unique<TPW>(&main);
    PassChk = std::make_unique<TPassChk>(dm, *PW);
    SetRenge0 = std::make_unique<TSetRenge0>(dm, &main);
    TSetRenge0::setShared(SetRenge0.get());
    Name_Search = std::make_unique<TName_Search>(dm, &main);
    kakunin = std::make_unique<Tkakunin>(&main);
    Tkakunin::setShared(kakunin.get());
    Fgyoumu1_W2 = std::make_unique<TFgyoumu1_W2>(dm, &main);
    TFgyoumu1_W2::setShared(Fgyoumu1_W2.get());
    MakeTable = std::make_unique<TMakeTable>(dm);
    main.setWindows(this);
}

TWindows::~TWindows() = default;

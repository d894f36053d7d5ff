#include "app/TWindows.h"

#include "app/U_Main.h"
#include "app/U_PW.h"
#include "app/U_PassChk.h"
#include "circulation/U_Name_Search.h"
#include "data/U_MakeTable.h"

TWindows::TWindows(TDM& dm, TMain& main)
{
    PW = std::make_unique<TPW>(&main);
    PassChk = std::make_unique<TPassChk>(dm, *PW);
    Name_Search = std::make_unique<TName_Search>(dm, &main);
    MakeTable = std::make_unique<TMakeTable>(dm);
    main.setWindows(this);
}

TWindows::~TWindows() = default;

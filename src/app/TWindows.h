#pragma once
// The windows created at program start after the main window, in their
// order, living for the whole run.
#include <memory>

class TDM;
class TMain;
class TPW;
class TPassChk;
class TSetRenge0;
class TMakeTable;
class TName_Search;
class Tkakunin;
class TFgyoumu1_W2;

struct TWindows {
    TWindows(TDM& dm, TMain& main);
    ~TWindows();

    std::unique_ptr<TPW> PW;
    std::unique_ptr<TPassChk> PassChk;
    std::unique_ptr<TSetRenge0> SetRenge0;
    std::unique_ptr<TName_Search> Name_Search;
    std::unique_ptr<Tkakunin> kakunin;
    std::unique_ptr<TFgyoumu1_W2> Fgyoumu1_W2;
    std::unique_ptr<TMakeTable> MakeTable;
};

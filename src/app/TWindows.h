#pragma once
// The windows created at program start after the main window, in their
// order, living for the whole run.
#include <memory>

class MainContext;
class TDM;
class TPW;
class TPassChk;
class TSetRenge0;
class TMakeTable;
class TName_Search;
class Tkakunin;
class TFgyoumu1_W2;
class TSetRenge1;
class TFBook_chkOut;
class TFBook_WK6;
class TFBook_WK7;

struct TWindows {
    TWindows(TDM& dm, MainContext& main);
    ~TWindows();

    std::unique_ptr<TPW> PW;
    std::unique_ptr<TPassChk> PassChk;
    std::unique_ptr<TSetRenge0> SetRenge0;
    std::unique_ptr<TName_Search> Name_Search;
    std::unique_ptr<TFBook_chkOut> FBook_chkOut;
    std::unique_ptr<Tkakunin> kakunin;
    std::unique_ptr<TFgyoumu1_W2> Fgyoumu1_W2;
    std::unique_ptr<TSetRenge1> SetRenge1;
    std::unique_ptr<TFBook_WK6> FBook_WK6;   // made at start; the book window shows its own
    std::unique_ptr<TFBook_WK7> FBook_WK7;   // likewise
    std::unique_ptr<TMakeTable> MakeTable;
};

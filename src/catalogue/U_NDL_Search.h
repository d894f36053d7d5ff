#pragma once
// National library title search for browsing from the main menu: lists the
// hits, opens their record pages and exports the list; writes no book.
#include "catalogue/NdlSearchWindow.h"

class TNDL_Search : public NdlSearchWindow {
    Q_OBJECT
public:
    explicit TNDL_Search(TDM& dm, QWidget* parent = nullptr);

    void FormActivate();
    void ExcelClick();   // Excel出力

    int NDLFlg = 0;   // set to 1 by the main menu before the window is shown

protected:
    void showEvent(QShowEvent* event) override;
};

#pragma once
// The full book ledger: every book in a book-number range or a registration period.
#include "reports/LedgerWindow.h"

class TDaicyo_Prt : public LedgerWindow {
    Q_OBJECT
public:
    explicit TDaicyo_Prt(TDM& dm, QWidget* parent = nullptr);

    static Settings ledgerSettings();
};

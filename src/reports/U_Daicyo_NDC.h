#pragma once
// The book ledger by NDC class, grouped by class code.
#include "reports/LedgerWindow.h"

class TDaicyo_NDC : public LedgerWindow {
    Q_OBJECT
public:
    explicit TDaicyo_NDC(TDM& dm, QWidget* parent = nullptr);

    static Settings ledgerSettings();
};

#pragma once
// The book ledger by storage location, grouped by location code.
#include "reports/LedgerWindow.h"

class TDaicyo_HKN : public LedgerWindow {
    Q_OBJECT
public:
    explicit TDaicyo_HKN(TDM& dm, QWidget* parent = nullptr);

    static Settings ledgerSettings();
};

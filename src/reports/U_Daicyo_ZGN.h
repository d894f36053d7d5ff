#pragma once
// The book ledger by funding source, grouped by funding-source code.
#include "reports/LedgerWindow.h"

class TDaicyo_ZGN : public LedgerWindow {
    Q_OBJECT
public:
    explicit TDaicyo_ZGN(TDM& dm, QWidget* parent = nullptr);

    static Settings ledgerSettings();

protected:
    // Enter in the from-code edit skips the from-code list.
    bool eventFilter(QObject* watched, QEvent* event) override;
};

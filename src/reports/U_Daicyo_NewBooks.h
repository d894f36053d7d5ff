#pragma once
// The new-books list: the books registered in a period, with their description.
#include "reports/LedgerWindow.h"

class TDaicyo_NewBooks : public LedgerWindow {
    Q_OBJECT
public:
    explicit TDaicyo_NewBooks(TDM& dm, QWidget* parent = nullptr);

    static Settings ledgerSettings();
    // Discarded books registered in the period are listed too.
    Ledger::Statement newBooksStatement() const;
    void Button1Click() override;
};

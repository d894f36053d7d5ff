#pragma once
// The discarded-books list: the books discarded in a period, shown in the
// preview with the ledger's layout or written to a CSV file.
#include "reports/LedgerWindow.h"

class QButtonGroup;

class TDaicyo_haiki : public LedgerWindow {
    Q_OBJECT
public:
    explicit TDaicyo_haiki(TDM& dm, QWidget* parent = nullptr);

    static Settings ledgerSettings();
    // Selected by the discard date; a discarded book without one is never listed.
    Ledger::Statement haikiStatement() const;
    void Button1Click() override;

    // 印刷プレビュー (0) or CSV出力 (1); nothing chosen when the window opens.
    QButtonGroup* output() const { return m_output; }

private:
    void writeCsv(const Ledger::Statement& st);

    QButtonGroup* m_output = nullptr;
};

#pragma once
// Transaction test window: starts a transaction on the main database with
// the shared book table open, then commits or rolls it back. Reached through
// the hidden button "TestTransaction" of the main window.
#include "platform/Dialogs.h"

#include <QDialog>
#include <optional>

class TDM;

class TtestFM : public QDialog {
    Q_OBJECT
public:
    explicit TtestFM(TDM& dm, QWidget* parent = nullptr);

    void StartTrransactionClick();
    void CommtClick();
    void Roll_BackClick();
    bool inTransaction() const { return m_held.has_value(); }
    // Closing the window rolls back a transaction left open.
    void done(int result) override;

private:
    void finish(bool commit);
    TDM& m_dm;
    // This window's purpose is a transaction left open while the person
    // decides; its messages may be shown over it.
    std::optional<Dialogs::TransactionHeldOnPurpose> m_held;
};

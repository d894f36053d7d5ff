#pragma once
// Transaction test window: starts a transaction on the main database with
// the shared book table open, then commits or rolls it back. Reached through
// the hidden button "TestTransaction" of the main window.
#include <QDialog>

class TDM;

class TtestFM : public QDialog {
    Q_OBJECT
public:
    explicit TtestFM(TDM& dm, QWidget* parent = nullptr);

    void StartTrransactionClick();
    void CommtClick();
    void Roll_BackClick();
    bool inTransaction() const { return m_open; }
    // Closing the window rolls back a transaction left open.
    void done(int result) override;

private:
    void finish(bool commit);
    TDM& m_dm;
    bool m_open = false;
};

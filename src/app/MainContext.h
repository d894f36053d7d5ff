#pragma once
// What the menu and the long-lived windows need of the main window: its tabs,
// its hidden test button, the modal run of a feature window and the reload of
// its settings. The main window implements it, so they never include it.
class QDialog;
class QPushButton;
class QTabWidget;
class QWidget;
struct TWindows;

class MainContext {
public:
    // The main window as a widget: parent of the windows opened from it.
    virtual QWidget* widget() = 0;
    virtual QTabWidget* tabs() const = 0;
    virtual QPushButton* testTransactionButton() const = 0;
    // Shows a feature window modally, then reconnects the main database.
    virtual int showFeature(QDialog* window) = 0;
    // Shows the organisation name in the banner again.
    virtual void showOrganization() = 0;
    // The activation routine (false when the main database is not
    // connected) and the reload of the settings.
    virtual bool FormActivate() = 0;
    virtual bool LoadSettings() = 0;
    // The long-lived windows created after the main window.
    virtual void setWindows(TWindows* windows) = 0;

protected:
    ~MainContext() = default;
};

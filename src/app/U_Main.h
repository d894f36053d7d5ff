#pragma once
// The main window: banner, five tabs of buttons that open the feature
// windows, and the data folder in the bottom bar. Every return to it
// reconnects the main database.
#include "app/MainContext.h"

#include <QMainWindow>

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class MainMenu;
class TDM;
struct TWindows;

class TMain : public QMainWindow, public MainContext {
    Q_OBJECT
public:
    explicit TMain(TDM& dm, QWidget* parent = nullptr);
    ~TMain() override;

    // The long-lived windows created after the main window.
    void setWindows(TWindows* windows) override { m_windows = windows; }
    TWindows* windows() const { return m_windows; }
    TDM& dm() const { return m_dm; }

    void FormCreate();
    // Returns false when the program is to end (no settings table).
    bool FormShow();
    // The activation routine: runs on first show and after every modal
    // feature window closes (never on a plain window-activate event). False
    // when the connection step did not connect (it has said why).
    bool FormActivate() override;
    // False when the settings cannot be used (an invalid school year) or the
    // schema step failed; the error has been shown.
    bool LoadSettings() override;
    void FormClose();

    // Shows a feature window modally, then reconnects the main database.
    int showFeature(QDialog* window) override;

    bool firstActivationDone() const { return m_firstActivation != 10; }
    QString bannerText() const;
    QString organizationText() const;
    QString dataFolderText() const;
    QTabWidget* tabs() const override { return m_tabs; }
    QPushButton* testTransactionButton() const override { return m_testTransaction; }
    MainMenu* menu() const { return m_menu; }
    // Shows the organisation name in the banner again.
    void showOrganization() override;

    QWidget* widget() override { return this; }

    static QString programFileName() { return QStringLiteral("QUIRA.exe"); }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildLayout();
    TDM& m_dm;
    TWindows* m_windows = nullptr;
    int m_firstActivation = 10;
    bool m_shown = false;
    QLabel* m_banner = nullptr;
    QLabel* m_organization = nullptr;
    QLabel* m_updated = nullptr;
    QLabel* m_version = nullptr;
    QLineEdit* m_dataPath = nullptr;
    QTabWidget* m_tabs = nullptr;
    QPushButton* m_testTransaction = nullptr;
    MainMenu* m_menu = nullptr;
};

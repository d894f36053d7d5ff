#pragma once
// The buttons of the main window's five tabs and the actions the menu does
// itself: the settings window, the data repairs, the ISBN conversion, the
// lending-register check, the manuals and web links, the update and the
// remote-support tool, and the transaction test window. Every other button
// opens the feature window registered under its caption.
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

class QAbstractButton;
class QPushButton;
class QWidget;
class MainContext;
class TDM;

class MainMenu : public QObject {
    Q_OBJECT
public:
    // Fills the tabs of the main window.
    MainMenu(MainContext& main, TDM& dm);

    // The button of a tab (0..4) with this caption; nullptr when none.
    QAbstractButton* button(int tab, const QString& caption) const;
    // Captions of a tab's buttons in their order (hidden ones included).
    QStringList captions(int tab) const;

    // Opens the window registered under the caption, or says the feature is
    // not there yet.
    void openFeature(const QString& caption);

    void SettingsClick();        // "初期設定"
    void BackupRestoreClick();   // "バックアップ＆復元"
    void RegisterEditClick();    // "貸出簿の編集"
    void RegisterCheckClick();   // "貸出簿のチェック"
    void IsbnConvertClick();     // "ISBN(13桁)変換"
    void RepairClick();          // "データ修復"
    void Repair2Click();         // "データ修復２"
    void HomePageClick();        // "HPを開く"
    void ManualClick(const QString& key);
    void UpdateClick();          // "アップデート"
    void RemoteClick();          // "リモートメンテナンス"
    void TestTransactionClick();

    // Double clicks on the invisible areas of tabs 2 and 4.
    void RevealTestButtons();
    void RevealConversion();
    void RevealRepair2();

    // A duration as elapsed hours, minutes and seconds ("0:02:15").
    static QString elapsedText(qint64 milliseconds);
    // Keys of the installation settings (Quira.ini in the program folder).
    static QString manualKey(const QString& caption);

private:
    QPushButton* addButton(int tab, const QString& caption, void (MainMenu::*action)());
    QPushButton* addFeature(int tab, const QString& caption);
    void buildTab1();
    void buildTab2();
    void buildTab3();
    void buildTab4();
    void buildTab5();
    void focusFirstButton(int tab);
    QString setting(const QString& key) const;
    void showCheckList(bool onlyWithRows);
    // The reload of the settings with the schema step, owed to the library
    // until it has run: the activation runs it once the connection step
    // reaches the library, now or at a later activation when another
    // workstation holds the file now (the connection step has said so).
    void reconnectAndReload();
    // Runs the schema step still owed to the library (TDM::SchemaOwed)
    // before an action uses it; false when it still cannot run (the
    // connection or the step has said why).
    bool libraryReady();

    MainContext& m_main;
    TDM& m_dm;
    QList<QList<QAbstractButton*>> m_buttons;   // per tab, in order
};

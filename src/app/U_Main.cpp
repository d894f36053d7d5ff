/*
 * Main window of the program: it builds the banner, five tab pages and a read-only data-path bar,
 * and hooks TDM's data-path dialog and terminate callbacks to itself. When the window first opens,
 * showEvent runs FormShow, which opens HM.db3 and builds the head table, and then queues
 * FormActivate. Every activation first reconnects through TDM::SetDatabase. The first one also
 * asks for the password, loads the settings and records the user-number mode. showFeature
 * activates again after each feature window closes.
 */
#include "app/U_Main.h"

#include "app/MainMenu.h"
#include "app/TWindows.h"
#include "app/U_PassChk.h"
#include "app/U_SetPathName.h"
#include "data/U_DM.h"
#include "data/U_MakeTable.h"
#include "platform/Dialogs.h"
#include "platform/Forms.h"
#include "platform/ScopeGuard.h"
#include "platform/Sql.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

TMain::TMain(TDM& dm, QWidget* parent) : QMainWindow(parent), m_dm(dm)
{
    buildLayout();
    m_menu = new MainMenu(*this, dm);
    // TDM calls this with itself, and the path dialog runs modally as a child of this window.
    m_dm.showDataPathDialog = [this](TDM& d) {
        TSetPathName dialog(d, this);
        Dialogs::exec(&dialog);
    };
    // The zero-delay timer defers the close until control is back in the event loop, so a
    // Terminate called from inside FormShow or FormActivate does not close the window during that
    // call.
    m_dm.onTerminate = [this] { QTimer::singleShot(0, this, &QWidget::close); };
    FormCreate();
}

TMain::~TMain()
{
    // Both callbacks capture this, so they are cleared before the window is gone and TDM cannot
    // call into a destroyed window.
    m_dm.showDataPathDialog = nullptr;
    m_dm.onTerminate = nullptr;
}

void TMain::buildLayout()
{
    setWindowTitle(QStringLiteral("学校図書館"));
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);

    auto* banner = new QWidget(central);
    banner->setObjectName(QStringLiteral("Banner"));
    banner->setAutoFillBackground(true);
    // The #Banner selector paints only the banner widget navy, while every label inside it gets
    // yellow text.
    banner->setStyleSheet(QStringLiteral("#Banner { background: navy; } QLabel { color: yellow; }"));
    auto* bannerLayout = new QHBoxLayout(banner);
    m_banner = new QLabel(banner);
    m_banner->setObjectName(QStringLiteral("BannerLabel"));
    m_banner->setStyleSheet(QStringLiteral("font-size: 20pt; font-weight: bold;"));
    m_organization = new QLabel(banner);
    m_organization->setObjectName(QStringLiteral("OrganizationLabel"));
    m_organization->setStyleSheet(QStringLiteral("font-size: 24pt; font-weight: bold;"));
    m_version = new QLabel(QStringLiteral("改訂7.2版"), banner);
    m_updated = new QLabel(banner);
    m_updated->setObjectName(QStringLiteral("UpdatedLabel"));
    bannerLayout->addWidget(m_banner);
    bannerLayout->addWidget(m_organization, 1);
    bannerLayout->addWidget(m_version);
    bannerLayout->addWidget(m_updated, 0, Qt::AlignTop);
    layout->addWidget(banner);

    m_tabs = new QTabWidget(central);
    m_tabs->setObjectName(QStringLiteral("PageControl1"));
    for (const char* caption : {"データ入力", "運営業務", "資料作成", "補助作業", "操作説明書"}) {
        auto* page = new QWidget(m_tabs);
        page->setObjectName(QString::fromUtf8(caption));
        m_tabs->addTab(page, QString::fromUtf8(caption));
    }
    layout->addWidget(m_tabs, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("データパス名"), central));
    m_dataPath = new QLineEdit(central);
    m_dataPath->setObjectName(QStringLiteral("DataPathEdit"));
    m_dataPath->setReadOnly(true);
    m_dataPath->setStyleSheet(QStringLiteral("background: yellow;"));
    // The filter watches for a double-click on this read-only field, which shows the hidden
    // TestTransaction button (see eventFilter).
    m_dataPath->installEventFilter(this);
    bottom->addWidget(m_dataPath, 1);
    m_testTransaction = new QPushButton(QStringLiteral("TestTransaction"), central);
    m_testTransaction->setObjectName(QStringLiteral("TestTransaction"));
    m_testTransaction->setVisible(false);
    bottom->addWidget(m_testTransaction);
    layout->addLayout(bottom);
    setCentralWidget(central);
    resize(900, 640);
}

void TMain::FormCreate()
{
    // The value 10 means the first activation has not run yet. FormActivate sets it to -1, and
    // firstActivationDone compares against 10.
    m_firstActivation = 10;
    m_dm.ProductKind = 1;
    m_tabs->setCurrentIndex(1);
}

bool TMain::FormShow()
{
    // Without a head table in HM.db3 the program ends, and the false return stops showEvent from
    // queuing the activation.
    m_dm.reopenWork(QStringLiteral("HM.db3"));
    if (!Sql::tableExists(m_dm.hmDb(), QStringLiteral("head"))) {
        Dialogs::showMessage(QStringLiteral("実行できる環境ではありませんので、終了します。"));
        m_dm.Terminate();
        return false;
    }
    try {
        m_windows->MakeTable->MakeHead();
    } catch (const Sql::Error& e) {
        Dialogs::error(e.message());
        m_dm.Terminate();
        return false;
    }
    // PM9 0 or 1 selects the banner title and sets UserNoMode to 4. Any other value leaves the
    // banner blank and UserNoMode unchanged.
    switch (Sql::toInt(m_dm.headValue(QStringLiteral("PM9")))) {
    case 0:
        m_banner->setText(QStringLiteral("すくすく学校図書館"));
        m_dm.UserNoMode = 4;
        break;
    case 1:
        m_banner->setText(QStringLiteral("こ ど も の 図 書 館"));
        m_dm.UserNoMode = 4;
        break;
    default:
        break;
    }
    return true;
}

bool TMain::FormActivate()
{
    // After Terminate, every activation stops here, including the ones showFeature starts.
    if (m_dm.Terminated) return false;
    // SetDatabase runs on every activation, which is what reconnects the main database after each
    // feature window.
    if (!m_dm.SetDatabase()) return false;
    // Later activations only repeat the settings step while TDM::SchemaOwed is set.
    if (m_firstActivation != 10) {
        if (m_dm.SchemaOwed) LoadSettings();
        return true;
    }
    m_firstActivation = -1;
    m_updated->setText(QStringLiteral("最新更新日2025年05月02日"));
    // A refused password ends the program through onTerminate's queued close. The caller still
    // gets true.
    if (!m_windows->PassChk->StartInt()) {
        m_dm.Terminate();
        return true;
    }
    // The remaining steps need the main schema; they wait for the settings
    // window to bring a valid school year.
    if (!LoadSettings()) return true;
    m_organization->setText(m_dm.OrganizationName);
    try {
        // Records the user-number mode in the shared data.
        QSqlDatabase db = m_dm.mainDb();
        // Row ID 10 of Reg is inserted when it is missing and updated otherwise. A SQL error is
        // shown, and the activation still counts as done.
        if (Sql::scalar(db, QStringLiteral("SELECT COUNT(*) FROM Reg WHERE ID=10")).toInt() == 0)
            Sql::exec(db, QStringLiteral("INSERT INTO Reg (ID, N1) VALUES (10, ?)"), {m_dm.UserNoMode});
        else
            Sql::exec(db, QStringLiteral("UPDATE Reg SET N1=? WHERE ID=10"), {m_dm.UserNoMode});
    } catch (const Sql::Error& e) {
        Dialogs::error(e.message());
    }
    return true;
}

bool TMain::LoadSettings()
{
    m_dm.OrganizationName = m_dm.headValue(QStringLiteral("meisyou")).toString();
    m_dm.DataFolder = TDM::withSeparator(m_dm.headValue(QStringLiteral("PathName1")).toString());
    m_dm.MarcUserID = m_dm.headValue(QStringLiteral("PathName3")).toString();
    m_dm.LoadMarcPassword();
    const int year = Sql::toInt(m_dm.headValue(QStringLiteral("nendo")));
    m_dm.SchoolYear = year;
    m_dataPath->setText(m_dm.DataFolder);
    // A school year without a valid 1 April and following 31 March stops
    // here: the schema step waits for a valid year from the settings window.
    const QDate start(year, 4, 1);
    // For example, year 2024 passes, while 0 or 9999 stops here before YearStart or the schema is
    // touched.
    if (year < 1 || year >= 9999 || !start.isValid()) {
        // The settings window brings the step, not the next activation.
        m_dm.SchemaOwed = false;
        Dialogs::error(QStringLiteral("年度 %1 は正しい年ではありません。初期設定で年度を入力してください。").arg(year));
        return false;
    }
    m_dm.YearStart = start;
    // April 1 of the next year minus one day. For 2024 the range is 2024-04-01 to 2025-03-31,
    // which also holds in leap years.
    m_dm.YearEnd = QDate(year + 1, 4, 1).addDays(-1);
    try {
        WaitCursor wait;
        // If MakeTBL fails, SchemaOwed stays as it was, so an activation with it set tries the
        // schema again.
        m_windows->MakeTable->MakeTBL();
    } catch (const Sql::Error& e) {
        Dialogs::error(e.message());
        return false;
    }
    m_dm.SchemaOwed = false;
    m_dm.rememberLibrary();
    return true;
}

// Closing puts the working directory back to the base folder.
void TMain::FormClose() { QDir::setCurrent(m_dm.BaseFolder); }

int TMain::showFeature(QDialog* window)
{
    const int result = Dialogs::exec(window);
    FormActivate();
    return result;
}

void TMain::showOrganization() { m_organization->setText(m_dm.OrganizationName); }

QString TMain::bannerText() const { return m_banner->text(); }
QString TMain::organizationText() const { return m_organization->text(); }
QString TMain::dataFolderText() const { return m_dataPath->text(); }

void TMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // The m_shown flag limits FormShow to the first opening of the window's life.
    if (!Forms::opens(event) || m_shown) return;
    m_shown = true;
    if (!FormShow()) return;
    // The first activation runs once the window is up, like every later one.
    QTimer::singleShot(0, this, [this] { FormActivate(); });
}

void TMain::closeEvent(QCloseEvent* event)
{
    FormClose();
    QMainWindow::closeEvent(event);
}

bool TMain::eventFilter(QObject* watched, QEvent* event)
{
    // The event still goes on to the base filter, so the double-click keeps its normal handling.
    if (watched == m_dataPath && event->type() == QEvent::MouseButtonDblClick) m_testTransaction->setVisible(true);
    return QMainWindow::eventFilter(watched, event);
}

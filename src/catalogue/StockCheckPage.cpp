/*
 * Builds a two-tab page over the main database. The first tab handles the stock check: it clears
 * the tenkenF marks, reads a scanned check file that sets them, lists the books in one of six
 * states, optionally for one location, and prints or writes that list as CSV. The second tab
 * handles disposal: choosing a mode and a target state rewrites sakujoF on Book and shows those
 * Book rows with ticks the user may change, and running it then discards (haikiF plus a date) or
 * deletes every book with sakujoF=1. open() loads m_locationNames, which feeds both location lists
 * and the target list's HKN column, so it has to run before those are used. m_chkQry holds the
 * on-loan list, m_chkQry2 the other states, and m_chkQry3 is the Book table itself.
 */
#include "catalogue/StockCheckPage.h"

#include "catalogue/StockCheckFile.h"
#include "catalogue/StockCheckReports.h"
#include "catalogue/U_FBook_chkOut.h"
#include "data/BookDeletion.h"
#include "data/MySQLite.h"
#include "data/U_DM.h"
#include "platform/Clock.h"
#include "platform/DataSet.h"
#include "platform/DataSetModel.h"
#include "platform/Dialogs.h"
#include "platform/ClosingComboBox.h"
#include "platform/Forms.h"
#include "platform/ScopeGuard.h"
#include "platform/Sql.h"
#include "platform/report/DataSetRowSource.h"
#include "platform/report/Report.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QVBoxLayout>

#include <climits>

namespace {

// These are indexed by the state radio ids 0 to 5 and also serve as the report title and the
// proposed CSV name. State 0 is read with kLoanSql, and the others with kStateWhere at the same
// index.
const char* const kStates[] = {
    "貸出中図書",
    "未確認図書(貸出除く・廃棄を除く)",
    "確認図書(貸出除く・廃棄図書を除く)",
    "確認図書(貸出除く・廃棄図書を含む)",
    "廃棄図書",
    "廃棄図書で確認できた図書",
};

// Open loans (kashiFlg=1) of books that are not discarded, with their borrower and location. It
// already ends in a where clause, so StateClick can append " and Book.HKN_ID = ?".
const QString kLoanSql = QStringLiteral(
    "Select distinct Book.BOOK_ID , Book.seikyu, BOOK.syomei1 ,  BOOK.syomei2 , BOOK.tenkenF, Name.Name_ID , "
    "Name.Seito_No , Name.Name , HKN.hkn_ID, HKN.HKN , kashibo.kashiFlg ,kashibo.henkyakuyotei From kashibo "
    "Left Join Book On kashibo.Book_ID=Book.Book_ID Left Join Name On kashibo.Name_ID=Name.Name_ID Left Join HKN "
    "On Book.HKN_ID=HKN.HKN_ID where kashibo.kashiFlg=1 and Not Book.haikiF = 1 ");
// StateClick puts the where clause from kStateWhere after this, then the location condition, then
// the order.
const QString kStateSelect = QStringLiteral(
    "Select distinct Book.BOOK_ID ,Book.seikyu,  BOOK.syomei1 ,  BOOK.syomei2 , BOOK.tenkenF,  HKN.hkn_ID, HKN.HKN "
    "From Book  Left Join HKN On Book.HKN_ID=HKN.HKN_ID  ");
// Index 0 stays empty because state 0 uses kLoanSql. Every other entry begins with "where" because
// the location condition that may follow begins with " and".
const char* const kStateWhere[] = {
    "",
    "where Not Book.kashidashiF = 1 and tenkenF = 0 and Not Book.haikiF = 1 ",
    "where Not Book.kashidashiF = 1 and tenkenF = 1 and Not Book.haikiF = 1 ",
    "where Not Book.kashidashiF = 1 and tenkenF = 1 ",
    "where Book.haikiF = 1 ",
    "where Book.haikiF = 1 and tenkenF = 1",
};

// These are the disposal captions, in the order of TargetStateClick's cases. Discard mode has
// on-loan (0) and unchecked (1); delete mode has on-loan (0), discarded (1) and unchecked (2).
// TargetCsvClick also names its file after them.
const QStringList kDiscardStates = {QStringLiteral("未返却図書(貸出中)"), QStringLiteral("未確認図書(貸出・廃棄を除く)")};
const QStringList kDeleteStates = {QStringLiteral("未返却図書(貸出中)"), QStringLiteral("廃棄図書"),
                                   QStringLiteral("未確認図書(貸出・廃棄を除く)")};

// The on-loan list's file columns.
const QStringList kLoanCsvOrder = {
    QStringLiteral("BOOK_ID"), QStringLiteral("seikyu"),        QStringLiteral("syomei1"), QStringLiteral("syomei2"),
    QStringLiteral("tenkenF"), QStringLiteral("HKN"),           QStringLiteral("henkyakuyotei"),
    QStringLiteral("Name_ID"), QStringLiteral("NAME"),          QStringLiteral("Seito_No"), QStringLiteral("hkn_ID"),
    QStringLiteral("点検"),    QStringLiteral("kashiFlg")};

const QString kCsvFilter = QStringLiteral("*.CSV (*.CSV)");
const QString kDone = QStringLiteral("完了しました。");

// state must be 0 to 5, so callers return early on -1.
QString caption(int state) { return QString::fromUtf8(kStates[state]); }

// An exclusive group will not let its checked button be unchecked, so exclusivity is turned off
// while every button is cleared; checkedId then gives -1.
void clearChoice(QButtonGroup* group)
{
    group->setExclusive(false);
    for (QAbstractButton* b : group->buttons()) b->setChecked(false);
    group->setExclusive(true);
}

// The group is owned by owner, and callers treat each button's id as its caption's position.
QButtonGroup* radioGroup(const QStringList& captions, QWidget* owner, QBoxLayout* into)
{
    auto* group = new QButtonGroup(owner);
    Forms::addRadios(group, owner, into, captions);
    return group;
}

// The target list's file columns.
const QStringList kTargetCsvOrder = {QStringLiteral("sakujoF"), QStringLiteral("BOOK_ID"), QStringLiteral("syomei1"),
                                     QStringLiteral("syomei2"), QStringLiteral("HKN")};

// A grid whose column titles are not the labels its file is written under:
// the mark columns are titled "点検" and "処理対象" on screen, "tenkenF" and
// "削除" in the file. The on-loan list shows its due date short (yy/MM/dd).
class TitledModel : public DataSetModel {
public:
    TitledModel(TDataSet* ds, QHash<QString, QString> titles, QObject* parent)
        : DataSetModel(ds, parent), m_titles(std::move(titles))
    {
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // fieldOf gives -1 for a view column with no dataset field, and only horizontal display
        // titles whose field is in m_titles are replaced.
        const int f = orientation == Qt::Horizontal && role == Qt::DisplayRole ? fieldOf(section) : -1;
        if (f >= 0 && m_titles.contains(dataSet()->fields()[f].name)) return m_titles.value(dataSet()->fields()[f].name);
        return DataSetModel::headerData(section, orientation, role);
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        const int f = fieldOf(index.column());
        // A due date that Sql::toDate cannot read, such as a null, shows as empty text rather than
        // the raw value; otherwise the year shows as two digits.
        if (role == Qt::DisplayRole && f >= 0 && dataSet()->fields()[f].name == QLatin1String("henkyakuyotei")) {
            const QDate due = Sql::toDate(dataSet()->valueAt(index.row(), f));
            return due.isValid() ? due.toString(QStringLiteral("yy/MM/dd")) : QString();
        }
        return DataSetModel::data(index, role);
    }

private:
    QHash<QString, QString> m_titles;
};

// The target grid: only the mark column is a check box the user may change;
// each tick is written to its book at once.
class TargetModel : public TitledModel {
public:
    // The mark column is titled "処理対象" on screen, while the dataset keeps its own label "削除" for
    // the file.
    TargetModel(TDataSet* ds, QObject* parent)
        : TitledModel(ds, {{QStringLiteral("sakujoF"), QStringLiteral("処理対象")}}, parent)
    {
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        // The mark's value becomes a check state, and its display text is dropped so that only the
        // box shows.
        if (isMark(index)) {
            if (role == Qt::CheckStateRole)
                return dataSet()->valueAt(index.row(), fieldOf(index.column())).toBool() ? Qt::Checked : Qt::Unchecked;
            if (role == Qt::DisplayRole) return {};
        }
        return TitledModel::data(index, role);
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        // No cell can be edited as text, so the tick on the mark column is the only change the
        // grid allows.
        Qt::ItemFlags f = DataSetModel::flags(index) & ~Qt::ItemIsEditable;
        if (isMark(index)) f |= Qt::ItemIsUserCheckable;
        return f;
    }
    // The dataset is moved to the clicked row, 1 or 0 is written from the check state, and Post
    // writes it to that book at once.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (!isMark(index) || role != Qt::CheckStateRole) return false;
        TDataSet* ds = dataSet();
        if (!ds->MoveTo(index.row())) return false;
        ds->setValue(QStringLiteral("sakujoF"), value.toInt() == Qt::Checked ? 1 : 0);
        ds->Post();
        emit dataChanged(index, index);
        return true;
    }

private:
    // The field name is compared without regard to case.
    bool isMark(const QModelIndex& index) const
    {
        const int f = fieldOf(index.column());
        return f >= 0 && dataSet()->fields()[f].name.compare(QLatin1String("sakujoF"), Qt::CaseInsensitive) == 0;
    }
};

} // namespace

// All three datasets use the main connection, and each field is defined with the title it is shown
// and written under.
StockCheckPage::StockCheckPage(TDM& dm, QWidget* parent)
    : QTabWidget(parent)
    , m_dm(dm)
{
    const QString main = dm.mainConnection();
    m_chkQry = TDataSet::query(main);
    for (const auto& [name, label] : std::initializer_list<std::pair<const char*, const char*>>{
             {"BOOK_ID", "図書番号"}, {"seikyu", "請求記号"}, {"syomei1", "シリーズ名"}, {"syomei2", "書名"},
             {"tenkenF", "tenkenF"}, {"HKN", "保管場所"}, {"henkyakuyotei", "返却予定日"}, {"Name_ID", "固定番号"},
             {"NAME", "氏名"}, {"Seito_No", "利用者番号"}, {"hkn_ID", "hkn_ID"}, {"kashiFlg", "kashiFlg"}})
        m_chkQry->defineField(QString::fromUtf8(name), QString::fromUtf8(label));
    // The calculated column shows "*" for a marked book and fills the "点検" column of
    // kLoanCsvOrder.
    m_chkQry->defineCalculated(
        QStringLiteral("点検"), [](const TDataSet& ds) { return ds.asBool(QStringLiteral("tenkenF")) ? QStringLiteral("*") : QString(); },
        QStringLiteral("点検"));

    m_chkQry2 = TDataSet::query(main);
    for (const auto& [name, label] : std::initializer_list<std::pair<const char*, const char*>>{
             {"BOOK_ID", "図書番号"}, {"seikyu", "請求記号"}, {"syomei1", "シリーズ名"}, {"syomei2", "書名"}, {"HKN", "保管場所"}})
        m_chkQry2->defineField(QString::fromUtf8(name), QString::fromUtf8(label));
    m_chkQry2->defineField(QStringLiteral("tenkenF"), QStringLiteral("tenkenF"), 0, false);
    m_chkQry2->defineField(QStringLiteral("hkn_ID"), QStringLiteral("hkn_ID"), 0, false);

    // The target list is the book table itself, so a tick is written to its book.
    m_chkQry3 = TDataSet::table(main, QStringLiteral("Book"), QStringLiteral("BOOK_ID"));
    m_chkQry3->defineField(QStringLiteral("sakujoF"), QStringLiteral("削除"));
    m_chkQry3->defineField(QStringLiteral("BOOK_ID"), QStringLiteral("図書番号"));
    m_chkQry3->defineField(QStringLiteral("syomei1"), QStringLiteral("書名１"));
    m_chkQry3->defineField(QStringLiteral("syomei2"), QStringLiteral("書名２"));
    // The location name comes from m_locationNames as loaded by the latest open(), and an id not
    // loaded there shows as empty.
    m_chkQry3->defineCalculated(
        QStringLiteral("HKN"),
        [this](const TDataSet& ds) { return QVariant(m_locationNames.value(ds.value(QStringLiteral("HKN_ID")).toLongLong())); },
        QStringLiteral("保管場所"));

    // Tab 0 is the stock check, which enter() selects.
    addTab(buildCheckPage(), QStringLiteral("蔵書点検"));
    addTab(buildDisposalPage(), QStringLiteral("廃棄・削除"));
}

StockCheckPage::~StockCheckPage() = default;

// The steps go on the left and the list on the right. The grid has no model until StateClick opens
// a list and chooses the on-loan model or the state model for it.
QWidget* StockCheckPage::buildCheckPage()
{
    auto* page = new QWidget(this);
    auto* row = new QHBoxLayout(page);
    auto* left = new QVBoxLayout;
    row->addLayout(left);

    left->addWidget(new QLabel(QStringLiteral("①"), page));
    auto* reset = new QPushButton(QStringLiteral("点検初期化"), page);
    reset->setObjectName(QStringLiteral("reset"));
    connect(reset, &QPushButton::clicked, this, &StockCheckPage::ResetClick);
    left->addWidget(reset);

    left->addWidget(new QLabel(QStringLiteral("②"), page));
    auto* read = new QPushButton(QStringLiteral("点検データの読み込み"), page);
    connect(read, &QPushButton::clicked, this, &StockCheckPage::ReadClick);
    left->addWidget(read);
    left->addWidget(new QLabel(QStringLiteral("点検ソフトでチェックしたデータの読み込み"), page));
    m_progress = new QProgressBar(page);
    m_progress->setValue(0);
    left->addWidget(m_progress);

    left->addWidget(new QLabel(QStringLiteral("③ 点検結果の出力"), page));
    auto* stateBox = new QGroupBox(QStringLiteral("選択"), page);
    auto* stateCol = new QVBoxLayout(stateBox);
    QStringList captions;
    // The captions are added in order, so the radio ids match the indexes of kStates and
    // kStateWhere.
    for (int i = 0; i < 6; ++i) captions << caption(i);
    m_states = radioGroup(captions, stateBox, stateCol);
    connect(m_states, &QButtonGroup::idClicked, this, &StockCheckPage::StateClick);
    left->addWidget(stateBox);

    auto* placeBox = new QGroupBox(QStringLiteral("保管場所の選択"), page);
    auto* placeRow = new QHBoxLayout(placeBox);
    m_all = new QCheckBox(QStringLiteral("全て"), placeBox);
    // While "全て" is checked, locationOf gives no location and the lists cover every location.
    m_all->setChecked(true);
    // When its popup closes, LocationClosed runs, which can check "全て" again.
    auto* location = new ClosingComboBox(placeBox);
    m_location = location;
    placeRow->addWidget(m_all);
    placeRow->addWidget(m_location, 1);
    connect(m_all, &QCheckBox::toggled, this, &StockCheckPage::AllToggled);
    connect(m_location, &QComboBox::activated, this, &StockCheckPage::LocationChosen);
    connect(location, &ClosingComboBox::popupClosed, this, &StockCheckPage::LocationClosed);
    left->addWidget(placeBox);

    m_count = new QLabel(page);
    left->addWidget(m_count);
    m_print = new QPushButton(QStringLiteral("印　　刷"), page);
    connect(m_print, &QPushButton::clicked, this, &StockCheckPage::PrintClick);
    left->addWidget(m_print);
    auto* csv = new QPushButton(QStringLiteral("CSV出力"), page);
    // The two CSV buttons differ only in the file name they propose.
    connect(csv, &QPushButton::clicked, this, [this] { CsvClick(false); });
    left->addWidget(csv);
    auto* manual = new QPushButton(QStringLiteral("図書点検の説明"), page);
    connect(manual, &QPushButton::clicked, this, [this] { emit manualRequested(QStringLiteral("StockCheck")); });
    left->addWidget(manual);
    left->addStretch();

    auto* right = new QVBoxLayout;
    auto* gridCsv = new QPushButton(QStringLiteral("CSV出力"), page);
    connect(gridCsv, &QPushButton::clicked, this, [this] { CsvClick(true); });
    right->addWidget(gridCsv, 0, Qt::AlignLeft);
    m_grid = new QTableView(page);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // On screen the loan model titles tenkenF as "点検".
    m_loanModel = new TitledModel(m_chkQry.get(), {{QStringLiteral("tenkenF"), QStringLiteral("点検")}}, this);
    m_loanModel->setColumnOrder({QStringLiteral("BOOK_ID"), QStringLiteral("syomei1"), QStringLiteral("syomei2"),
                                 QStringLiteral("seikyu"), QStringLiteral("HKN"), QStringLiteral("henkyakuyotei"),
                                 QStringLiteral("Name_ID"), QStringLiteral("NAME"), QStringLiteral("tenkenF")});
    m_loanModel->setCheckBoxes(true);
    m_stateModel = new DataSetModel(m_chkQry2.get(), this);
    m_stateModel->setColumnOrder({QStringLiteral("BOOK_ID"), QStringLiteral("syomei1"), QStringLiteral("syomei2"),
                                  QStringLiteral("seikyu"), QStringLiteral("HKN")});
    right->addWidget(m_grid, 1);
    row->addLayout(right, 1);
    return page;
}

// The visibility set here (discard choices and date shown, delete choices hidden) matches what
// ModeClick(0) sets.
QWidget* StockCheckPage::buildDisposalPage()
{
    auto* page = new QWidget(this);
    auto* row = new QHBoxLayout(page);
    auto* left = new QVBoxLayout;
    row->addLayout(left);

    auto* modeBox = new QGroupBox(QStringLiteral("選択１"), page);
    auto* modeCol = new QVBoxLayout(modeBox);
    m_modes = radioGroup({QStringLiteral("対象レコードに廃棄フラグを付ける"), QStringLiteral("対象レコードを削除")}, modeBox, modeCol);
    // setChecked does not emit idClicked, so ModeClick does not run here.
    m_modes->button(0)->setChecked(true);
    connect(m_modes, &QButtonGroup::idClicked, this, &StockCheckPage::ModeClick);
    left->addWidget(modeBox);

    auto* note = new QLabel(QStringLiteral("【注意】\n　必ずデータのバックアップコピーをおこなっ\n　てから実行してください。"), page);
    note->setStyleSheet(QStringLiteral("background: yellow"));
    left->addWidget(note);
    left->addWidget(new QLabel(QStringLiteral("登録図書の一括廃棄・削除"), page));
    left->addWidget(new QLabel(QStringLiteral("この処理を実行するときは\n蔵書点検　⇒　点検読込　\nを実行して最新の状態にしてください。"), page));

    left->addWidget(new QLabel(QStringLiteral("①"), page));
    m_discardGroup = new QGroupBox(QStringLiteral("選択"), page);
    // Only one of the two groups is visible at a time. Both feed TargetStateClick, which reads the
    // group of the current mode.
    m_discardStates = radioGroup(kDiscardStates, m_discardGroup, new QVBoxLayout(m_discardGroup));
    m_deleteGroup = new QGroupBox(QStringLiteral("選択"), page);
    m_deleteStates = radioGroup(kDeleteStates, m_deleteGroup, new QVBoxLayout(m_deleteGroup));
    m_deleteGroup->hide();
    connect(m_discardStates, &QButtonGroup::idClicked, this, &StockCheckPage::TargetStateClick);
    connect(m_deleteStates, &QButtonGroup::idClicked, this, &StockCheckPage::TargetStateClick);
    left->addWidget(m_discardGroup);
    left->addWidget(m_deleteGroup);

    auto* placeBox = new QGroupBox(QStringLiteral("保管場所の選択"), page);
    auto* placeRow = new QHBoxLayout(placeBox);
    m_targetAll = new QCheckBox(QStringLiteral("全て"), placeBox);
    m_targetAll->setChecked(true);
    auto* targetLocation = new ClosingComboBox(placeBox);
    m_targetLocation = targetLocation;
    placeRow->addWidget(m_targetAll);
    placeRow->addWidget(m_targetLocation, 1);
    connect(m_targetAll, &QCheckBox::toggled, this, &StockCheckPage::TargetAllToggled);
    connect(m_targetLocation, &QComboBox::activated, this, &StockCheckPage::TargetLocationChosen);
    connect(targetLocation, &ClosingComboBox::popupClosed, this, &StockCheckPage::TargetLocationClosed);
    left->addWidget(placeBox);

    m_targetCount = new QLabel(page);
    left->addWidget(m_targetCount);
    left->addWidget(new QLabel(QStringLiteral("②\n【重要】\nバックアップをしてから実行してください。"), page));
    auto* run = new QPushButton(QStringLiteral("実　　　行"), page);
    connect(run, &QPushButton::clicked, this, &StockCheckPage::ExecuteClick);
    left->addWidget(run);
    left->addStretch();

    auto* right = new QVBoxLayout;
    auto* bar = new QHBoxLayout;
    auto* csv = new QPushButton(QStringLiteral("CSV出力"), page);
    connect(csv, &QPushButton::clicked, this, &StockCheckPage::TargetCsvClick);
    bar->addWidget(csv);
    // The date area is shown only in discard mode, since only discarding stores a date.
    m_dateArea = new QWidget(page);
    auto* dateRow = new QHBoxLayout(m_dateArea);
    dateRow->addWidget(new QLabel(QStringLiteral("廃棄日"), m_dateArea));
    m_date = new QDateEdit(m_dateArea);
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    dateRow->addWidget(m_date);
    bar->addWidget(m_dateArea);
    bar->addStretch();
    right->addLayout(bar);
    m_targetGrid = new QTableView(page);
    m_targetModel = new TargetModel(m_chkQry3.get(), this);
    m_targetModel->setColumnOrder({QStringLiteral("sakujoF"), QStringLiteral("BOOK_ID"), QStringLiteral("syomei1"),
                                   QStringLiteral("syomei2"), QStringLiteral("HKN")});
    m_targetGrid->setModel(m_targetModel);
    right->addWidget(m_targetGrid, 1);
    row->addLayout(right, 1);
    return page;
}

// ---- opening ---------------------------------------------------------------

void StockCheckPage::open()
{
    // The location names are reloaded from HKN on every opening, so both lists and the HKN column
    // reflect the current locations; the discard date is reset to today.
    m_locationNames.clear();
    QSqlQuery q = Sql::exec(m_dm.mainDb(), QStringLiteral("SELECT HKN_ID, HKN FROM HKN ORDER BY HKN_ID"));
    while (q.next()) m_locationNames.insert(q.value(0).toLongLong(), q.value(1).toString());
    fillLocations(m_location);
    fillLocations(m_targetLocation);
    m_date->setDate(Clock::today());
}

void StockCheckPage::fillLocations(QComboBox* box)
{
    box->clear();
    // QHash keeps no order, so the ids are sorted. Each item carries its id as data, and index -1
    // leaves nothing chosen.
    QList<qint64> ids = m_locationNames.keys();
    std::sort(ids.begin(), ids.end());
    for (qint64 id : ids) box->addItem(m_locationNames.value(id), id);
    box->setCurrentIndex(-1);
}

// An invalid QVariant means all locations. With "全て" off and nothing chosen (index -1), qMax makes
// this the first item's id.
QVariant StockCheckPage::locationOf(QComboBox* box, QCheckBox* all) const
{
    if (all->isChecked() || box->count() == 0) return {};
    return box->itemData(qMax(0, box->currentIndex()));
}

void StockCheckPage::closeLists()
{
    m_chkQry->Close();
    m_chkQry2->Close();
}

void StockCheckPage::reportError(const QString& text) { Dialogs::error(text); }

// ---- stock check -----------------------------------------------------------

int StockCheckPage::state() const { return m_states->checkedId(); }

void StockCheckPage::ResetClick()
{
    if (!Dialogs::ask(QStringLiteral("点検フラグを初期化します、実行しますか。"), Dialogs::Icon::Warning)) return;
    const ScopeGuard on = disabledDuring(qobject_cast<QPushButton*>(sender()));
    // The on-loan list shows tenkenF, so it is closed before every mark is cleared.
    m_chkQry->Close();
    try {
        // This clears the marks of every book, discarded and on-loan ones included. A reading only
        // ever sets marks, so this is the step to run before a new check.
        Sql::exec(m_dm.mainDb(), QStringLiteral("UpDate Book Set tenkenF=0"));
    } catch (const Sql::Error& e) {
        reportError(e.message());
    }
}

// The file the scanning tool writes: a database with the table chkTBL. What
// is wrong with another file is said in words, not as the database's text.
void StockCheckPage::checkStockFile(const QString& file)
{
    // The checks run in order (file exists, opens as a database, has chkTBL), and each failure
    // gets its own message.
    if (!QFileInfo(file).isFile()) throw Sql::Error(QStringLiteral("ファイルが見つかりません。\r\n") + file);
    if (!m_dm.openConn1(file))
        throw Sql::Error(QStringLiteral("点検データのファイルではありません（データベースとして開けません）。\r\n") + file);
    if (!Sql::tableExists(m_dm.db1(), QStringLiteral("chkTBL")))
        throw Sql::Error(QStringLiteral("点検データのファイルではありません（点検データの表 chkTBL がありません）。\r\n") + file);
}

// The bar's range is an int: a larger count moves it in proportion, and an
// empty file fills it at once.
void StockCheckPage::showRead(qint64 done, qint64 total)
{
    // For example, a total of 0 gives a range of 1 and a full bar. A total of 3,000,000,000 is
    // capped at INT_MAX, so 1,500,000,000 done shows about half.
    const qint64 top = qBound(qint64(1), total, qint64(INT_MAX));
    m_progress->setMaximum(int(top));
    m_progress->setValue(done >= total ? int(top) : int(double(done) * double(top) / double(total)));
    // Painted at once: the reading takes no input meanwhile.
    m_progress->repaint();
}

// ReadClick closes the on-loan list, reads the chosen file and shows the result window. Whether a
// file was read or not, it then reopens the list of the current state.
void StockCheckPage::ReadClick()
{
    m_chkQry->Close();
    const QString file = Dialogs::openFileName(QStringLiteral("点検データの読み込み"), QStringLiteral("ChkData.db3"),
                                               QStringLiteral("データベーステーブル (*.db3)"));
    if (!file.isEmpty()) {
        qint64 read = 0;
        qint64 marked = 0;
        QString notFound;
        QSqlDatabase db = m_dm.mainDb();
        try {
            checkStockFile(file);
            // The check file is attached to the main connection: one UPDATE
            // marks every number read, one query lists those not in the catalogue.
            const StockCheckFile::Result result =
                StockCheckFile::mark(db, m_dm.db1().databaseName(), [this](qint64 done, qint64 total) { showRead(done, total); });
            read = result.read;
            marked = result.marked;
            notFound = StockCheckFile::unknownText(result);
        } catch (const Sql::Error& e) {
            m_progress->setValue(0);
            reportError(e.message());
            return;
        }
        // When no shared result window exists, one is made for this call only and destroyed on
        // return.
        TFBook_chkOut* out = TFBook_chkOut::shared();
        std::unique_ptr<TFBook_chkOut> own;
        if (!out) {
            own = std::make_unique<TFBook_chkOut>(this);
            out = own.get();
        }
        out->setResult(notFound, read, marked);
        Dialogs::exec(out);
        // The bar goes back to empty once the result window has closed.
        m_progress->setValue(0);
    }
    if (m_dm.BOOK->Active()) m_dm.BOOK->First();
    // With no state chosen (-1), this only clears the grid.
    StateClick(state());
}

// This is also called from code, so it checks the button itself. For example, state 2 with
// location id 3 gives kStateSelect, then kStateWhere[2], then " and Book.HKN_ID = ?" and the
// order, bound to {3}.
void StockCheckPage::StateClick(int index)
{
    if (index >= 0 && m_states->button(index) && !m_states->button(index)->isChecked())
        m_states->button(index)->setChecked(true);
    closeLists();
    // The grid is detached while its list is closed and given its model again only after a
    // successful Open.
    m_grid->setModel(nullptr);
    m_count->clear();
    // An index outside 0 to 5, including -1, leaves the grid and the count empty.
    if (index < 0 || index > 5) return;
    const QVariant hkn = locationOf(m_location, m_all);
    const QString cond = hkn.isValid() ? QStringLiteral(" and Book.HKN_ID = ?") : QString();
    TDataSet& list = index == 0 ? *m_chkQry : *m_chkQry2;
    if (index == 0)
        list.setSQL(kLoanSql + cond + QStringLiteral(" Order By HKN.HKN_ID, Book.Book_ID"));
    else
        list.setSQL(kStateSelect + QString::fromUtf8(kStateWhere[index]) + cond + QStringLiteral(" Order By HKN.HKN_ID, Book.Book_ID "));
    list.setParams(hkn.isValid() ? QVariantList{hkn} : QVariantList{});
    try {
        list.Open();
    } catch (const Sql::Error& e) {
        reportError(e.message());
        return;
    }
    m_grid->setModel(index == 0 ? m_loanModel : m_stateModel);
    // The count shown is the number of rows in the opened list.
    m_count->setText(QString::number(list.RecordCount()) + QStringLiteral("冊"));
}

// Unchecking "全て" would emit toggled and run AllToggled, so the blocker keeps the list from
// loading twice.
void StockCheckPage::LocationChosen(int index)
{
    if (index >= 0) {
        const QSignalBlocker block(m_all);
        m_all->setChecked(false);
    }
    StateClick(state());
}

// Turning "全て" off leaves the combo at -1, so locationOf takes the first location.
void StockCheckPage::AllToggled(bool on)
{
    if (on) m_location->setCurrentIndex(-1);
    StateClick(state());
}

void StockCheckPage::LocationClosed()
{
    // Closing the popup with nothing chosen and "全て" off checks "全て" again, and AllToggled then
    // reloads the list for all locations.
    if (m_location->currentIndex() < 0 && !m_all->isChecked()) m_all->setChecked(true);
}

// The list is opened if it was closed, printed with the on-loan layout for state 0 and the shared
// header, and returned to its first row after the preview.
void StockCheckPage::PrintClick()
{
    const int s = state();
    if (s < 0) return;
    TDataSet& list = s == 0 ? *m_chkQry : *m_chkQry2;
    try {
        if (!list.Active()) list.Open();
        report::Report r;
        StockCheckReports::build(r, s == 0, caption(s));
        m_dm.frxHead(r);
        r.setData(std::make_shared<report::DataSetRowSource>(list));
        r.showReport(this);
        list.First();
    } catch (const Sql::Error& e) {
        reportError(e.message());
    }
}

// A different proposed name is the only difference between the two buttons. StateClick then
// reopens the list of the current state.
void StockCheckPage::CsvClick(bool fromGridBar)
{
    const int s = state();
    if (s < 0) return;
    const QString proposed = fromGridBar ? caption(s) + QStringLiteral(".CSV") : QStringLiteral("tenken_xx.CSV");
    const QString file = Dialogs::saveFileName(QStringLiteral("CSV出力"), proposed, kCsvFilter);
    if (file.isEmpty()) return;
    writeCsv(s == 0 ? *m_chkQry : *m_chkQry2, file);
    StateClick(s);
}

// The column order depends on which dataset is written; m_chkQry2 passes an empty order.
void StockCheckPage::writeCsv(TDataSet& list, const QString& file)
{
    try {
        if (!list.Active()) list.Open();
        // Nothing written when overwriting was declined: no "done" then.
        const QStringList order = &list == m_chkQry.get() ? kLoanCsvOrder
                                  : &list == m_chkQry3.get() ? kTargetCsvOrder
                                                             : QStringList();
        if (!MySQLite::QueryToCSV(list, file, order)) return;
    } catch (const Sql::Error& e) {
        reportError(e.message());
        return;
    }
    Dialogs::showMessage(kDone);
}

// ---- disposal --------------------------------------------------------------

int StockCheckPage::targetState() const
{
    // This gives -1 when the current mode's group has no choice.
    return (m_mode == 0 ? m_discardStates : m_deleteStates)->checkedId();
}

// Both choices are cleared and the target list is closed, so a target has to be picked again. The
// sakujoF marks stay in Book until that pick rewrites them, and ExecuteClick refuses to run with
// no pick.
void StockCheckPage::ModeClick(int mode)
{
    if (m_modes->button(mode) && !m_modes->button(mode)->isChecked()) m_modes->button(mode)->setChecked(true);
    m_mode = mode;
    m_discardGroup->setVisible(mode == 0);
    m_deleteGroup->setVisible(mode == 1);
    m_dateArea->setVisible(mode == 0);
    clearChoice(m_discardStates);
    clearChoice(m_deleteStates);
    m_chkQry3->Close();
}

// sakujoF is cleared on every book and set on the target ones, and the Book view is then filtered
// with the same condition and values, so the grid shows exactly the marked books. For example,
// discard mode index 1 with location 4 marks the books that are not tenkenF, not on loan and not
// discarded, with book.HKN_ID bound to 4.
void StockCheckPage::TargetStateClick(int index)
{
    QButtonGroup* group = m_mode == 0 ? m_discardStates : m_deleteStates;
    if (index < 0 || !group->button(index)) return;
    if (!group->button(index)->isChecked()) group->button(index)->setChecked(true);

    QString mark, where;
    QVariantList values;
    if (m_mode == 0) {
        // "1=1" lets the location condition begin with AND whether or not a location is chosen.
        QString cond = QStringLiteral(" 1=1 ");
        const QVariant hkn = locationOf(m_targetLocation, m_targetAll);
        if (hkn.isValid()) {
            cond += QStringLiteral(" AND book.HKN_ID=?");
            values << hkn;
        }
        if (index == 0) {
            mark = QStringLiteral("Update Book set sakujoF = 1  where kashidashiF AND ") + cond;
            where = QStringLiteral("kashidashiF AND ") + cond;
        } else {
            mark = QStringLiteral("Update Book set sakujoF = 1  where not tenkenF and Not kashidashiF and Not haikiF AND ") + cond;
            where = QStringLiteral("Not Book.kashidashiF and Not tenkenF and Not haikiF AND ") + cond;
        }
    } else {
        // Delete-mode targets ignore the location, which is why the location handlers reload the
        // list only in mode 0.
        static const char* const marks[] = {
            "Update Book set sakujoF = 1  where kashidashiF ",
            "Update Book set sakujoF = 1 where haikiF = 1",
            "Update Book set sakujoF = 1  where not tenkenF=1 and Not kashidashiF=1 and Not haikiF=1",
        };
        static const char* const wheres[] = {
            "kashidashiF ",
            "haikiF = 1 ",
            "Not Book.kashidashiF and Not tenkenF and Not haikiF ",
        };
        mark = QString::fromUtf8(marks[index]);
        where = QString::fromUtf8(wheres[index]);
    }
    // The list is closed before Book is rewritten beneath it.
    m_chkQry3->Close();
    try {
        // Clearing the old marks and setting the new ones is one change.
        Sql::Transaction tx(m_dm.mainDb());
        Sql::exec(m_dm.mainDb(), QStringLiteral("Update Book Set sakujoF = 0  ;"));
        Sql::exec(m_dm.mainDb(), mark, values);
        tx.commit();
        m_chkQry3->setFilter(where, values);
        m_chkQry3->Open();
        // The visible columns are set again after every opening.
        showTargetFields();
    } catch (const Sql::Error& e) {
        reportError(e.message());
        return;
    }
    m_targetCount->setText(QString::number(m_chkQry3->RecordCount()) + QStringLiteral("冊"));
}

void StockCheckPage::showTargetFields()
{
    // Every Book column except these five is hidden; names are matched without regard to case.
    static const QStringList shown = {QStringLiteral("sakujoF"), QStringLiteral("BOOK_ID"), QStringLiteral("syomei1"),
                                      QStringLiteral("syomei2"), QStringLiteral("HKN")};
    for (const TDataSet::Field& f : m_chkQry3->fields())
        m_chkQry3->field(f.name)->visible = shown.contains(f.name, Qt::CaseInsensitive);
}

void StockCheckPage::TargetLocationChosen(int index)
{
    if (index >= 0) {
        const QSignalBlocker block(m_targetAll);
        m_targetAll->setChecked(false);
    }
    // In delete mode the targets do not depend on the location, so nothing is reloaded.
    if (m_mode == 0) TargetStateClick(targetState());
}

// As on the stock-check page: a list closed without a choice means all locations.
void StockCheckPage::TargetLocationClosed()
{
    if (m_targetLocation->currentIndex() < 0 && !m_targetAll->isChecked()) m_targetAll->setChecked(true);
}

void StockCheckPage::TargetAllToggled(bool on)
{
    if (on) m_targetLocation->setCurrentIndex(-1);
    if (m_mode == 0) TargetStateClick(targetState());
}

// Running it discards or deletes every book with sakujoF=1 in one transaction. Discarding stores
// the date from the date field.
void StockCheckPage::ExecuteClick()
{
    const int s = targetState();
    if (s < 0) return;
    if (!Dialogs::ask(QStringLiteral("処理対象マークがついたデータを実行します。"), Dialogs::Icon::Warning)) return;
    try {
        // Any pending change of the target grid is written before the books are acted on.
        m_chkQry3->Post();
        m_chkQry3->Close();
        Sql::Transaction tx(m_dm.mainDb());
        if (m_mode == 0) {
            Sql::exec(m_dm.mainDb(), QStringLiteral("UPDATE Book Set haikiF=1, haiki_date=? where sakujoF=1"),
                      {Sql::dateValue(m_date->date())});
        } else {
            // The books go with their open loans and reservations, and the
            // borrowers' open-loan counts drop with them; returned loans stay
            // for the statistics.
            BookDeletion::deleteWithLinks(m_dm.mainDb(), QStringLiteral("sakujoF=1"),
                                          QStringLiteral("BOOK_ID IN (SELECT BOOK_ID FROM Book WHERE sakujoF=1)"), {},
                                          BookDeletion::Loans::OpenOnly);
        }
        tx.commit();
    } catch (const Sql::Error& e) {
        reportError(e.message());
        return;
    }
    // On success the target choice is cleared, so a further run needs a new pick, which rewrites
    // the marks first. After an error the choice is kept.
    clearChoice(m_mode == 0 ? m_discardStates : m_deleteStates);
}

void StockCheckPage::TargetCsvClick()
{
    const int s = targetState();
    // The target list has to be open, so the file holds the current targets.
    if (s < 0 || !m_chkQry3->Active()) return;
    // The file is named after the caption of the chosen target.
    const QString captionText = (m_mode == 0 ? kDiscardStates : kDeleteStates).value(s);
    const QString file = Dialogs::saveFileName(QStringLiteral("CSV出力"), captionText + QStringLiteral(".CSV"), kCsvFilter);
    if (file.isEmpty()) return;
    writeCsv(*m_chkQry3, file);
    // The list is read again after writing, and its visible columns are set again.
    m_chkQry3->Refresh();
    showTargetFields();
}

// ---- the book window's page change ------------------------------------------

void StockCheckPage::pageChanged()
{
    // When the book window changes page, the stock-check lists close and the state choice is
    // cleared, so on returning the grid stays empty until a state is picked.
    closeLists();
    m_grid->setModel(nullptr);
    m_count->clear();
    clearChoice(m_states);
}

void StockCheckPage::enter()
{
    // Entering shows the stock-check tab, clears both disposal choices and closes the target list.
    // The sakujoF marks in Book stay until the next pick.
    setCurrentIndex(0);
    clearChoice(m_discardStates);
    clearChoice(m_deleteStates);
    m_chkQry3->Close();
}

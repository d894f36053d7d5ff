#include "data/U_DM.h"

#include "data/Isbn.h"
#include "platform/Dialogs.h"
#include "platform/Failure.h"
#include "platform/Files.h"
#include "platform/Recovery.h"
#include "platform/SecretStore.h"
#include "platform/Sql.h"
#include "platform/WorkCopies.h"
#include "platform/report/Report.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryFile>
#include <sqlite3.h>

namespace {

int g_busyTimeout = 10000;

QString busyOption() { return QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(g_busyTimeout); }

int nextInstance()
{
    static int n = 0;
    return ++n;
}

QSqlDatabase openSqlite(const QString& name, const QString& file, const QString& options = {})
{
    QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                                   : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.close();
    db.setDatabaseName(file);
    db.setConnectOptions(options);
    return db;
}

// SQLite opens any file lazily; reading the schema proves it is a database.
bool openAndCheck(QSqlDatabase& db)
{
    if (!db.open()) return false;
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"))) {
        db.close();
        return false;
    }
    return true;
}

// Another connection holds the file past the busy time-out.
bool isBusy(const QSqlError& e)
{
    bool ok = false;
    const int code = e.nativeErrorCode().toInt(&ok) & 0xff;   // extended codes keep the primary one below
    return ok && (code == 5 || code == 6);                      // SQLITE_BUSY, SQLITE_LOCKED
}

} // namespace

TDM::TDM(QObject* parent) : QObject(parent)
{
    const int n = nextInstance();
    m_mainName = QStringLiteral("FDConnectionMain#%1").arg(n);
    m_hmName = QStringLiteral("FDConnectionHM#%1").arg(n);
    m_conn1Name = QStringLiteral("FDConnection1#%1").arg(n);
    DataModuleCreate();
    Dialogs::watchConnection(m_mainName);
    Recovery::add(this, [this] { rollbackOpen(); });
}

TDM::~TDM()
{
    Recovery::remove(this);
    Dialogs::unwatchConnection(m_mainName);
    closeMain();
    closeConn1();
    for (auto* ds : {Head.get(), RegistTB.get(), WQry.get(), NDLTB.get()})
        if (ds) ds->Close();
    for (QSqlQuery* q : {&bookFQry, &nameFQry, &hknFQry, &kashiboFQry, &yoyakuAddQry}) *q = QSqlQuery();
    for (const QString& name : {m_mainName, m_hmName, m_conn1Name}) {
        if (!QSqlDatabase::contains(name)) continue;
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
}

void TDM::DataModuleCreate()
{
    ColorByLocation = false;
    BaseFolder = withSeparator(QDir::currentPath());
    // Whole copies of the library that a restore or backup cut short (a
    // power cut, a killed program) left in the temporary folder go now.
    WorkCopies::clearStale();
    openSqlite(m_mainName, QString());
    openSqlite(m_conn1Name, QString());
    QSqlDatabase hm = openSqlite(m_hmName, BaseFolder + QStringLiteral("HM.db3"), busyOption());
    hm.open();
    IsbnLength = 12;
    SilentLookup = -1;
    LabelColors = {QColor(0, 0, 0),       QColor(0, 0, 255),     QColor(255, 128, 0),   QColor(0, 255, 255),
                   QColor(180, 140, 67),  QColor(255, 255, 0),   QColor(128, 128, 128), QColor(0, 255, 0),
                   QColor(128, 0, 0),     QColor(255, 0, 0),     QColor(0, 128, 0),     QColor(0, 128, 128),
                   QColor(128, 0, 255),   QColor(255, 255, 255), QColor(255, 255, 255), QColor(255, 255, 255),
                   QColor(255, 255, 255), QColor(255, 255, 255), QColor(255, 255, 255), QColor(255, 255, 255),
                   QColor(255, 255, 255)};
    createDatasets();
}

QSqlDatabase TDM::mainDb() const { return QSqlDatabase::database(m_mainName, false); }
QSqlDatabase TDM::hmDb() const { return QSqlDatabase::database(m_hmName, false); }
QSqlDatabase TDM::db1() const { return QSqlDatabase::database(m_conn1Name, false); }

void TDM::reopenWork(const QString& fileName)
{
    for (auto* ds : {Head.get(), RegistTB.get(), WQry.get(), NDLTB.get()}) ds->Close();
    QSqlDatabase hm = openSqlite(m_hmName, QDir::current().absoluteFilePath(fileName), busyOption());
    hm.open();
}

bool TDM::openConn1(const QString& file)
{
    BQry->Close();
    // The spare connection only reads the files it is pointed at; opened
    // read-only, a mistyped path never leaves a new empty file behind.
    QSqlDatabase db = openSqlite(m_conn1Name, file, QStringLiteral("QSQLITE_OPEN_READONLY"));
    return openAndCheck(db);
}

void TDM::closeConn1()
{
    if (BQry) BQry->Close();
    if (QSqlDatabase::contains(m_conn1Name)) QSqlDatabase::database(m_conn1Name, false).close();
}

void TDM::closeMain()
{
    for (auto* ds : {BOOK.get(), Book2.get(), NAME.get(), KASHIBO.get(), YOYAKU.get(), NDC.get(), HKN.get(),
                     ZAIGEN.get(), UKEIRE.get(), Syozoku.get(), colorTbl.get(), RegTB.get(), AQry.get(),
                     Aqry2.get(), ATable1.get(), ATable2.get()})
        if (ds) ds->Close();
    for (QSqlQuery* q : {&bookFQry, &nameFQry, &hknFQry, &kashiboFQry, &yoyakuAddQry}) *q = QSqlQuery();
    if (QSqlDatabase::contains(m_mainName)) QSqlDatabase::database(m_mainName, false).close();
}

void TDM::rollbackOpen()
{
    for (const QString& name : {m_mainName, m_hmName, m_conn1Name})
        if (QSqlDatabase::contains(name)) Sql::rollbackOpen(QSqlDatabase::database(name, false));
}

void TDM::setBusyTimeout(int milliseconds) { g_busyTimeout = milliseconds; }
int TDM::busyTimeout() { return g_busyTimeout; }

QString TDM::defaultDataFolder()
{
#ifdef Q_OS_WIN
    return QStringLiteral("C:\\Ralvo\\");
#else
    return withSeparator(QDir::home().absoluteFilePath(QStringLiteral("Ralvo")));
#endif
}

QString TDM::withSeparator(const QString& folder)
{
    if (folder.isEmpty() || folder.endsWith(u'/') || folder.endsWith(u'\\')) return folder;
    return folder + QLatin1Char('/');
}

void TDM::Terminate()
{
    Terminated = true;
    if (onTerminate) onTerminate();
}

TDM::MainOpen TDM::openMain(const QString& file)
{
    // URI names let the merge and the stock check attach their files read-only.
    QSqlDatabase db = openSqlite(m_mainName, file, busyOption() + QStringLiteral(";QSQLITE_OPEN_URI"));
    if (!db.open()) return MainOpen::Failed;
    // Each try waits through the busy time-out; a lock held longer than all
    // of them is another workstation's long write, not a missing file.
    for (int attempt = 0; attempt < kBusyAttempts; ++attempt) {
        QSqlQuery q(db);
        if (q.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"))) {
            // SQLite opens a file this account may only read without a word;
            // every write would then fail. Such a library is not used at all.
            const bool readOnly = sqlite3_db_readonly(Sql::handle(db), "main") == 1;
            // Nor is a writable file in a folder where no file can be made:
            // no write could make its journal beside it.
            if (!readOnly && folderTakesFiles(QFileInfo(file).absolutePath() + u'/')) return MainOpen::Opened;
            q = QSqlQuery();
            db.close();
            return readOnly ? MainOpen::ReadOnly : MainOpen::Failed;
        }
        if (!isBusy(q.lastError())) break;
        if (attempt + 1 == kBusyAttempts) return MainOpen::Busy;   // stays connected to the file
    }
    db.close();
    return MainOpen::Failed;
}

bool TDM::worksWithLibrary(const QString& file)
{
    return headValue(QStringLiteral("DataBaseName")).toString() == file;
}

void TDM::rememberLibrary()
{
    const QString file = DataFolder + QStringLiteral("QuiraData.db3");
    try {
        if (!worksWithLibrary(file)) setHeadValue(QStringLiteral("DataBaseName"), file);
    } catch (const Sql::Error&) {
        // Remembered at the next connection.
    }
}

namespace {
const QString kPermissionAdvice = QStringLiteral("フォルダとファイルの書き込み権限を確認してください。\r\n"
                                                 "フォルダのグループに加えたばかりのアカウントは、"
                                                 "ログインし直すと使えるようになります。");
} // namespace

// The library SQLite could open for reading only (a file copied in by
// another account, without write permission for this one).
QString TDM::readOnlyProblem(const QString& folder)
{
    return QStringLiteral("図書データ（QuiraData.db3）に書き込む権限がないため、使えません。\r\n") +
           QDir::toNativeSeparators(folder) + QStringLiteral("\r\n\r\n") + kPermissionAdvice;
}

QString TDM::probePrefix() { return QStringLiteral(".quira-"); }

// Whether a new file can be made in the folder, as SQLite makes the journal
// beside the library at every write. Only trying tells: the superuser and
// network shares do not answer a mere question truly.
bool TDM::folderTakesFiles(const QString& folder, QString* reason)
{
    QTemporaryFile probe(folder + probePrefix() + QStringLiteral("XXXXXX"));
    if (probe.open()) return true;
    if (reason) *reason = probe.errorString();
    return false;
}

// Why the library in a folder that exists cannot be opened, when the cause
// is the folder's or the file's permission: an account just added to the
// folder's group gets the group's rights only at its next login. Empty when
// no such cause is found.
QString TDM::permissionProblem(const QString& folder, const QString& file)
{
    if (!QDir(folder).exists()) return {};
    const QString where = QStringLiteral("\r\n") + QDir::toNativeSeparators(folder) + QStringLiteral("\r\n\r\n");
    const QString& advice = kPermissionAdvice;
    const QFileInfo library(file);
    if (library.exists() && !library.isReadable())
        return QStringLiteral("図書データ（QuiraData.db3）を読む権限がないため、開けません。") + where + advice;
    QString reason;
    if (folderTakesFiles(folder, &reason)) return {};
    if (Failure::kindOf(reason) == Failure::Kind::Full)
        return QStringLiteral("データフォルダの空き容量が足りないため、図書データ（QuiraData.db3）を使えません。") + where +
               reason;
    return QStringLiteral("データフォルダに書き込む権限がないため、図書データ（QuiraData.db3）を使えません。") + where +
           advice + QStringLiteral("\r\n") + reason;
}

// A library this workstation has worked with is never replaced by an empty
// one without a question: the data folder may be a network share not yet
// mounted, its mount point an empty folder. A work database from an earlier
// release has no note of its library: a data folder other than the default
// one was set up for a library then. A fresh installation starts on the
// default folder and makes its library there without a question.
bool TDM::mayMakeLibrary(const QString& file)
{
    if (QFileInfo::exists(file)) return true;
    const QString noted = headValue(QStringLiteral("DataBaseName")).toString();
    const bool used = noted.isEmpty() ? file != defaultDataFolder() + QStringLiteral("QuiraData.db3") : noted == file;
    if (!used) return true;
    if (StartupQuit) return false;
    return Dialogs::askDefaultNo(QStringLiteral("データパス名の場所に図書データ（QuiraData.db3）が見つかりません。\r\n") +
                                     QDir::toNativeSeparators(file) +
                                     QStringLiteral("\r\n\r\nネットワークの接続を確かめてください。\r\n"
                                                    "この場所に、新しい空の図書データを作成しますか？"),
                                 Dialogs::Icon::Warning);
}

bool TDM::SetDatabase()
{
    while (true) {
        if (Terminated) return false;
        DataFolder = headValue(QStringLiteral("PathName1")).toString();
        if (DataFolder.isEmpty()) {
            DataFolder = defaultDataFolder();
            setHeadValue(QStringLiteral("PathName1"), DataFolder);
        }
        DBKind = 0;
        // A folder typed without its separator would put the file beside
        // the folder under a wrong name.
        const QString folder = withSeparator(DataFolder);
        const QString file = folder + QStringLiteral("QuiraData.db3");
        closeMain();
        if (DataFolder == defaultDataFolder()) Files::makeFolders(folder);
        const MainOpen opened =
            QDir(folder).exists() && mayMakeLibrary(file) ? openMain(file) : MainOpen::Failed;
        if (opened == MainOpen::Opened || opened == MainOpen::Busy) DataFolder = folder;   // a busy file keeps its folder
        if (opened == MainOpen::Opened) {
            StartupQuit = false;   // the stored folder serves after all
            Files::shareWithFolderGroup(folder, file);
            if (Sql::tableExists(mainDb(), QStringLiteral("Reg"))) rememberLibrary();
            m_everOpened = true;
            return true;
        }
        if (opened == MainOpen::Busy) {
            if (m_everOpened) {
                Dialogs::warning(QStringLiteral("図書データ（QuiraData.db3）は、他の場所で使用中です。\r\n"
                                                "しばらく待ってから、もう一度操作してください。"));
                return false;
            }
            if (Dialogs::ask(QStringLiteral("図書データ（QuiraData.db3）は、他の場所で使用中のため、開けませんでした。\r\n"
                                            "もう一度開きますか？\r\n（「いいえ」でソフトを終了します。）"),
                             Dialogs::Icon::Warning))
                continue;
            Terminate();
            return false;
        }
        // The dialog's cancel ends the program only once the stored folder
        // has been tried again and cannot be used either.
        if (StartupQuit || !showDataPathDialog) {
            Terminate();
            return false;
        }
        // The dialog alone would not say what is wrong with the folder.
        const QString why = opened == MainOpen::ReadOnly ? readOnlyProblem(folder) : permissionProblem(folder, file);
        if (!why.isEmpty()) Dialogs::warning(why);
        showDataPathDialog(*this);
    }
}

QVariant TDM::headValue(const QString& column)
{
    QSqlQuery q = Sql::exec(hmDb(), QStringLiteral("SELECT %1 FROM head ORDER BY rowid LIMIT 1").arg(column));
    return q.next() ? q.value(0) : QVariant();
}

void TDM::setHeadValue(const QString& column, const QVariant& value)
{
    QSqlDatabase hm = hmDb();
    if (Sql::scalar(hm, QStringLiteral("SELECT COUNT(*) FROM head")).toInt() == 0)
        Sql::exec(hm, QStringLiteral("INSERT INTO head (%1) VALUES (?)").arg(column), {value});
    else
        Sql::exec(hm,
                  QStringLiteral("UPDATE head SET %1=? WHERE rowid=(SELECT rowid FROM head ORDER BY rowid LIMIT 1)")
                      .arg(column),
                  {value});
}

void TDM::frxHead(report::Report& report)
{
    report.setVariable(QStringLiteral("meisyou"), headValue(QStringLiteral("meisyou")).toString());
}

bool TDM::DropTable(const QString& TBLname)
{
    QSqlQuery q(hmDb());
    return q.exec(QStringLiteral("DROP TABLE ") + Sql::quoteIdentifier(TBLname));
}

QString TDM::CalcISBN13(const QString& aISBN) { return Isbn::calcIsbn13(aISBN); }

namespace {
bool runFinder(QSqlQuery& q, QSqlDatabase db, const QString& sql, const QVariant& value)
{
    q = QSqlQuery(db);
    if (!q.prepare(sql)) throw Sql::Error(q.lastError().text() + u'\n' + sql);
    q.addBindValue(value);
    if (!q.exec()) throw Sql::Error(q.lastError().text() + u'\n' + sql);
    // Reading to the end caches the few rows and finishes the statement, so
    // the finder holds no read lock that would make another workstation's
    // commit wait.
    if (!q.last()) return false;
    return q.first();
}
} // namespace

bool TDM::BookFind(const QString& book_ID)
{
    return runFinder(bookFQry, mainDb(), QStringLiteral("SELECT * FROM Book WHERE book_ID=?"), book_ID);
}

bool TDM::nameFind(const QString& num)
{
    // Only a user number (5) or a fixed number (6) can find a borrower.
    if (num.size() == 5)
        return runFinder(nameFQry, mainDb(), QStringLiteral("SELECT * FROM name WHERE seito_No=?"), num);
    if (num.size() == 6)
        return runFinder(nameFQry, mainDb(), QStringLiteral("SELECT * FROM name WHERE name_ID=?"), num);
    return runFinder(nameFQry, mainDb(), QStringLiteral("SELECT * FROM name WHERE name_ID=?"),
                     QStringLiteral("xxxxxxxxxxxxxxx"));
}

bool TDM::hknFind(const QString& hkn_ID)
{
    return runFinder(hknFQry, mainDb(), QStringLiteral("SELECT * FROM hkn WHERE hkn_ID=?"), hkn_ID);
}

bool TDM::kashiFind(const QString& Book_ID)
{
    return runFinder(kashiboFQry, mainDb(), QStringLiteral("Select * From kashibo where kashiFlg=1 AND Book_ID=?"),
                     Book_ID);
}

bool TDM::yoyakuBook(const QString& Book_ID)
{
    return runFinder(yoyakuAddQry, mainDb(),
                     QStringLiteral("Select * From yoyaku where Book_ID=? Order By Book_ID,yoyaku_No "), Book_ID);
}

QSqlQuery TDM::YoyakuFind(qint64 bookId, const QString& isbnKey)
{
    return Sql::execNamed(mainDb(),
                          QStringLiteral("Select yoyakuDTime, Book_ID,Name_ID From yoyaku"
                                         " where Book_ID=:PM1 or (ISBN_ID=:PM2 AND (ISBN_ID<>'' AND ISBN_ID is NOT NULL) )"
                                         " Order By YoyakuDTime"),
                          {{QStringLiteral(":PM1"), bookId}, {QStringLiteral(":PM2"), isbnKey}});
}

namespace {

struct Label {
    const char* name;
    const char* label;
    int width;
};

void defineLabels(TDataSet& ds, std::initializer_list<Label> labels)
{
    for (const Label& l : labels) ds.defineField(QString::fromUtf8(l.name), QString::fromUtf8(l.label), l.width);
}

// Storage locations, funding and acquisition sources hold at most 20 rows
// when added through their windows; the 21st is refused without a word.
void limitTo20(TDataSet& ds)
{
    ds.setBeforeInsert([](TDataSet& d) {
        return Sql::scalar(d.database(), QStringLiteral("SELECT COUNT(*) FROM ") + d.tableName()).toInt() < 20;
    });
}

} // namespace

void TDM::createDatasets()
{
    const QString m = m_mainName;
    BOOK = TDataSet::table(m, QStringLiteral("BOOK"), QStringLiteral("BOOK_ID"));
    defineLabels(*BOOK, {{"BOOK_ID", "図書番号", 0}, {"tourokubi", "登録日", 0}, {"syomei1", "シリーズ名", 60},
                         {"syomei2", "書名", 60}, {"syomei3", "副題", 60}, {"cyosya1", "著作者", 30},
                         {"cyosya2", "著作者", 30}, {"cyosya3", "著作者", 30}, {"cyosya4", "著作者", 30},
                         {"NDC_ID", "NDCコード", 0}, {"kenmei1", "検索件名", 0}, {"HKN_ID", "保管場所コード", 0},
                         {"ZAIGEN_ID", "財源コード", 0}, {"UKEIRE_ID", "受入コード", 0}, {"syuppansya", "出版社", 30},
                         {"syuppannen", "出版年", 14}, {"ookisa", "大きさ", 15}, {"pageSuu", "ページ数", 10},
                         {"kakaku", "価格", 0}, {"seikyu", "請求記号", 14}, {"biko", "備考", 10},
                         {"kashidashiF", "貸出フラグ", 0}, {"yoyakuF", "予約フラグ", 0}, {"kintaiF", "勤怠フラグ", 0},
                         {"tenkenF", "点検フラグ", 0}, {"heikaF", "閉架フラグ", 0}, {"haikiF", "廃棄フラグ", 0},
                         {"key1", "ﾌﾘｶﾅ", 30}, {"key2", "", 30}, {"ISBN", "", 15}, {"haiki_date", "廃棄日", 0},
                         {"URL", "", 100}});
    // A 12-digit ISBN of an earlier revision, shown with its check digit.
    BOOK->defineCalculated(QStringLiteral("isbn2"), [](const TDataSet& ds) -> QVariant {
        return Isbn::withCheckDigit(ds.value(QStringLiteral("ISBN")).toString());
    });
    Book2 = TDataSet::table(m, QStringLiteral("Book2"), QStringLiteral("BOOK2_ID"));
    // The staging table holds its texts as wide as the catalogue's, without display labels.
    defineLabels(*Book2, {{"syomei1", "", 60}, {"syomei2", "", 60}, {"syomei3", "", 60}, {"cyosya1", "", 30},
                          {"cyosya2", "", 30}, {"cyosya3", "", 30}, {"cyosya4", "", 30}, {"syuppansya", "", 30},
                          {"syuppannen", "", 14}, {"ookisa", "", 15}, {"pageSuu", "", 10}, {"seikyu", "", 20},
                          {"biko", "", 10}, {"key1", "", 30}, {"key2", "", 30}, {"ISBN2", "", 15}, {"URL", "", 100}});
    NAME = TDataSet::table(m, QStringLiteral("name"), QStringLiteral("NAME_ID"));
    defineLabels(*NAME, {{"NAME_ID", "固定番号", 6}, {"seito_No", "運用番号", 5}, {"sex", "性別", 0},
                         {"NAME", "氏名", 20}, {"mihenkyakuSU", "未返却数", 0}, {"PostNo", "", 10},
                         {"Adress", "", 40}});
    NAME->defineCalculated(QStringLiteral("利用者番号"), [this](const TDataSet& ds) -> QVariant {
        if (UserNoMode == 4) return ds.value(QStringLiteral("seito_No"));
        if (UserNoMode == 5) return ds.value(QStringLiteral("NAME_ID"));
        return {};
    });
    KASHIBO = TDataSet::table(m, QStringLiteral("kashibo"), QStringLiteral("AutoID"));
    defineLabels(*KASHIBO, {{"BOOK_ID", "図書番号", 0}, {"NAME_ID", "固定番号", 6}, {"henkyakuyotei", "返却予定日", 0},
                            {"kashiFlg", "貸出", 1}, {"seitoNo", "運用番号", 5}, {"kashidashibi", "貸出日", 0},
                            {"henkyakubi", "返却日", 0}, {"ISBN_ID", "", 15}, {"AutoID", "", 0}});
    KASHIBO->field(QStringLiteral("AutoID"))->readOnly = true;   // numbered by the database
    YOYAKU = TDataSet::table(m, QStringLiteral("yoyaku"), QStringLiteral("Book_ID,yoyaku_No"));
    defineLabels(*YOYAKU, {{"Name_ID", "", 6}, {"Seito_No", "", 5}, {"Name", "", 20}, {"ISBN_ID", "", 15}, {"Memo", "", 40}});
    NDC = TDataSet::table(m, QStringLiteral("NDC"), QStringLiteral("NDC_ID"));
    defineLabels(*NDC, {{"NDC_ID", "", 0}, {"NDC", "", 24}});
    HKN = TDataSet::table(m, QStringLiteral("HKN"), QStringLiteral("HKN_ID"));
    defineLabels(*HKN, {{"HKN_ID", "ID", 5}, {"HKN", "保管場所", 24}});
    ZAIGEN = TDataSet::table(m, QStringLiteral("ZAIGEN"), QStringLiteral("ZAIGEN_ID"));
    defineLabels(*ZAIGEN, {{"ZAIGEN_ID", "ID", 5}, {"ZAIGEN", "財源", 20}});
    UKEIRE = TDataSet::table(m, QStringLiteral("UKEIRE"), QStringLiteral("UKEIRE_ID"));
    defineLabels(*UKEIRE, {{"UKEIRE_ID", "ID", 5}, {"UKEIRE", "受入先", 20}});
    for (TDataSet* ds : {HKN.get(), ZAIGEN.get(), UKEIRE.get()}) limitTo20(*ds);
    NDC->field(QStringLiteral("NDC_ID"))->required = true;
    HKN->field(QStringLiteral("HKN_ID"))->required = true;
    ZAIGEN->field(QStringLiteral("ZAIGEN_ID"))->required = true;
    UKEIRE->field(QStringLiteral("UKEIRE_ID"))->required = true;
    Syozoku = TDataSet::table(m, QStringLiteral("SYOZOKU"), QStringLiteral("SYOZOKU_ID"));
    defineLabels(*Syozoku, {{"SYOZOKU_ID", "ID", 5}, {"SYOZOKU", "所属", 20}});
    colorTbl = TDataSet::table(m, QStringLiteral("ColorTbl"), QStringLiteral("ID"));
    RegTB = TDataSet::table(m, QStringLiteral("Reg"), QStringLiteral("ID"));
    Head = TDataSet::table(m_hmName, QStringLiteral("head"), QString());
    RegistTB = TDataSet::table(m_hmName, QStringLiteral("Regist"), QStringLiteral("ID"));
    AQry = TDataSet::query(m, QString());
    Aqry2 = TDataSet::query(m, QString());
    WQry = TDataSet::query(m_hmName, QString());
    NDLTB = TDataSet::table(m_hmName, QStringLiteral("wk"), QString());
    BQry = TDataSet::query(m_conn1Name, QString());
    ATable1 = TDataSet::table(m, QString(), QString());
    ATable2 = TDataSet::table(m, QString(), QString());
}

QString TDM::marcPasswordKey() const
{
    const QFileInfo work(BaseFolder + QStringLiteral("HM.db3"));
    const QString path = work.exists() ? work.canonicalFilePath() : work.absoluteFilePath();
    return QStringLiteral("日書連MARC パスワード: ") + path;
}

void TDM::LoadMarcPassword()
{
    const QString left = headValue(QStringLiteral("PathName4")).toString();
    if (!left.isEmpty()) {
        MarcPassword = left;
        if (!SecretStore::write(marcPasswordKey(), left).ok()) return;   // stays where it was until a store exists
        forgetPasswordCopies();
        return;
    }
    // Nothing stored (the store has none, or there is no store): the value
    // of this run, an empty one too, stays as it is.
    const SecretStore::Result stored = SecretStore::read(marcPasswordKey());
    if (!stored.ok()) return;
    MarcPassword = stored.text;
    // The settings tables an earlier migration kept may still hold it.
    forgetPasswordCopies();
}

bool TDM::SaveMarcPassword(const QString& password)
{
    MarcPassword = password;
    const SecretStore::Result done = password.isEmpty() ? SecretStore::remove(marcPasswordKey())
                                                        : SecretStore::write(marcPasswordKey(), password);
    // A password an earlier revision left in the file is replaced now; were
    // it kept, reading the settings again would bring it back.
    forgetPasswordCopies();
    return done.status != SecretStore::Status::Unavailable;
}

void TDM::forgetPasswordCopies()
{
    try {
        QSqlDatabase hm = hmDb();
        QStringList tables;
        {
            QSqlQuery q = Sql::exec(hm, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"));
            while (q.next()) tables << q.value(0).toString();
        }
        QStringList holding;
        const QString holds = QStringLiteral("SELECT EXISTS (SELECT 1 FROM %1 WHERE PathName4 IS NOT NULL AND PathName4 <> '')");
        for (const QString& table : tables)
            if (Sql::hasColumn(hm, table, QStringLiteral("PathName4")) &&
                Sql::scalar(hm, holds.arg(Sql::quoteIdentifier(table))).toInt() == 1)
                holding << table;
        if (holding.isEmpty()) return;
        // Zero the freed bytes so that no trace of the password is left in the file.
        Sql::exec(hm, QStringLiteral("PRAGMA secure_delete = ON"));
        Sql::Transaction t(hm);
        for (const QString& table : holding)
            Sql::exec(hm, QStringLiteral("UPDATE %1 SET PathName4 = NULL").arg(Sql::quoteIdentifier(table)));
        t.commit();
        // Earlier edits of the settings row, made without secure_delete, may
        // have left copies in free space: rebuilding the file drops them.
        QSqlQuery vacuum(hm);
        vacuum.exec(QStringLiteral("VACUUM"));
    } catch (const Sql::Error&) {
        // The store holds it; the next start empties the copies again.
    }
}

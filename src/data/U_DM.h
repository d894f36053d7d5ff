#pragma once
// The data module: owns the connections to the main and the work database,
// the shared datasets and scratch queries, the finders of the lending desk
// and the state shared by every window for the whole run.
#include "data/LookupHttp.h"
#include "data/LookupRecord.h"
#include "platform/DataSet.h"

#include <QColor>
#include <QDate>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <array>
#include <functional>
#include <memory>

namespace report {
class Report;
}

class TDM : public QObject {
    Q_OBJECT
public:
    // Creates the data module over the current folder as program folder.
    explicit TDM(QObject* parent = nullptr);
    ~TDM() override;

    void DataModuleCreate();

    // Connections (QtSql connection names are unique per data module).
    QSqlDatabase mainDb() const;   // FDConnectionMain: DataFolder + "QuiraData.db3"
    QSqlDatabase hmDb() const;     // FDConnectionHM: "HM.db3" of the program folder
    QSqlDatabase db1() const;      // FDConnection1: a file chosen by the book window
    QString mainConnection() const { return m_mainName; }
    QString hmConnection() const { return m_hmName; }
    QString conn1Connection() const { return m_conn1Name; }
    // Opens the work database again from a file name relative to the current folder.
    void reopenWork(const QString& fileName);
    bool openConn1(const QString& file);
    void closeConn1();
    // Closes every shared dataset on the main database and the connection.
    void closeMain();
    // Rolls back whatever a failed action left open on any connection; the
    // application's error guard runs it before reporting the error.
    void rollbackOpen();
    // How long a connection waits for another workstation's lock before it
    // fails (milliseconds); tests shorten it. Applies to connections opened
    // afterwards.
    static void setBusyTimeout(int milliseconds);
    static int busyTimeout();

    // The connection step. Returns true once the main database is open.
    // False when the program is to end (Terminated: the data-path dialog was
    // left by its cancel button and the stored folder cannot be used either),
    // or when another workstation holds the file past every retry: it has
    // said so, and the connection stays on the data folder's file.
    bool SetDatabase();
    // Notes in the settings row that this workstation works with the library
    // of its data folder: from then on a start that finds the file gone asks
    // before it makes a new, empty one there.
    void rememberLibrary();
    // The name prefix of the short-lived files by which the connection step
    // tries whether the data folder takes new files: a backup of the folder
    // leaves them out, as they come and go.
    static QString probePrefix();
    // Shows the data-path dialog; installed by the application (a window of a
    // higher layer). Without it a failed connection ends the program.
    std::function<void(TDM&)> showDataPathDialog;

    bool DropTable(const QString& TBLname);

    // The ISBN normaliser: any ISBN as its 13 digits with check digit (see Isbn.h).
    static QString CalcISBN13(const QString& aISBN);

    // Finders of the lending desk; each leaves its rows in its own query.
    bool BookFind(const QString& book_ID);
    bool nameFind(const QString& num);
    bool hknFind(const QString& hkn_ID);
    bool kashiFind(const QString& Book_ID);
    bool yoyakuBook(const QString& Book_ID);
    QSqlQuery bookFQry, nameFQry, hknFQry, kashiboFQry, yoyakuAddQry;
    // The reservation queue of a copy or of its title.
    QSqlQuery YoyakuFind(qint64 bookId, const QString& isbnKey);

    // Shared datasets.
    std::unique_ptr<TDataSet> BOOK, Book2, NAME, KASHIBO, YOYAKU, NDC, HKN, ZAIGEN, UKEIRE, Syozoku,
        colorTbl, RegTB, Head, RegistTB, AQry, Aqry2, WQry, BQry, ATable1, ATable2;

    // Bibliographic look-ups (U_DM_Lookup.cpp). Each fills LookupRecord and
    // writes it into the current row of BOOK ("Book") or Book2 ("Book2").
    TLookupRecord LookupRecord;
    void SetBookData(const QString& TBL);
    // National library: by ISBN; title search into the work table wk; a
    // search answer into the record; a record by its id.
    void NDLN(const QString& aISBN, const QString& atoken, const QString& TBL);
    void NDLN2(const QString& title, const QString& creator, const QString& publisher);
    void NDLNA(const QString& Mstr);
    void NDLNB(const QString& akey, const QString& aISBN, const QString& TBL);
    // Wholesaler MARC web service and online bookshop, by ISBN.
    void NewMarc(const QString& aISBN, const QString& TBL);
    void rakuten(const QString& aISBN, const QString& TBL);
    // Service addresses (scheme and host) and the bookshop's application id,
    // from the installation settings.
    QString ndlBaseUrl() const;
    QString marcBaseUrl() const;
    QString rakutenBaseUrl() const;
    QString rakutenApplicationId() const;
    std::unique_ptr<TDataSet> NDLTB;   // the hit list wk of the work database
    LookupHttp IdHTTP1;

    // Shared state.
    QString BaseFolder;          // program folder, ending in the separator
    QString DataFolder;          // folder of the main database, ending in the separator
    QString OrganizationName;
    int SchoolYear = 0;
    QDate YearStart, YearEnd;
    int ProductKind = 0;
    int UserNoMode = 0;
    int IsbnLength = 12;
    QString MarcUserID, MarcPassword;
    int SilentLookup = -1;
    int DBKind = 0;
    std::array<QColor, 21> LabelColors;
    bool ColorByLocation = false;
    QString RangeFromText, RangeToText;
    bool StartupQuit = false;    // the data-path dialog was left by its cancel button
    // The settings and the schema step are owed to the library: it was
    // replaced by a restore or chosen anew in the settings window, and the
    // step has not run over it yet (another workstation held the file). The
    // main window's activation runs them once it reaches the library, and
    // no window is opened on the library before.
    bool SchemaOwed = false;
    bool Terminated = false;     // the program is to end

    // Ends the program: the caller abandons its action when it sees Terminated.
    void Terminate();
    std::function<void()> onTerminate;

    // The report dataset frxHead: gives a report the organisation name
    // "meisyou" of the settings row, and nothing else of it.
    void frxHead(report::Report& report);

    // The default data folder: "C:\Ralvo\" on Windows, ~/Ralvo/ elsewhere.
    static QString defaultDataFolder();
    // Appends the folder separator when missing.
    static QString withSeparator(const QString& folder);

    // The settings row: the first row of head. Its key is the SQLite rowid,
    // since head.ID may be empty on a fresh row.
    QVariant headValue(const QString& column);
    void setHeadValue(const QString& column, const QVariant& value);

    // The wholesaler account's password lives in the desktop's secret store,
    // under a key naming the program and this workstation's work database,
    // never in the settings row.
    QString marcPasswordKey() const;
    // Reads it into MarcPassword. A password an earlier revision left in the
    // settings row (PathName4) moves into the store first; the column is
    // emptied only once the store has confirmed the write.
    void LoadMarcPassword();
    // Keeps the password for this run and saves it (an empty one is
    // forgotten). False when the desktop has no secret store: the password
    // then serves this run only. Either way it stays in force until the
    // program ends, and any copy an earlier revision left in the work
    // database is emptied.
    bool SaveMarcPassword(const QString& password);

private:
    // ReadOnly: SQLite could open the file for reading only.
    enum class MainOpen { Opened, Busy, ReadOnly, Failed };
    static constexpr int kBusyAttempts = 2;   // each waits through the busy time-out
    MainOpen openMain(const QString& file);
    bool worksWithLibrary(const QString& file);
    bool mayMakeLibrary(const QString& file);
    static QString permissionProblem(const QString& folder, const QString& file);
    static QString readOnlyProblem(const QString& folder);
    static bool folderTakesFiles(const QString& folder, QString* reason = nullptr);
    void createDatasets();
    bool m_everOpened = false;   // the main database was open once in this run
    // Empties PathName4 in every table of the work database (the settings
    // row and the old settings tables its migrations kept), zeroing the
    // freed bytes.
    void forgetPasswordCopies();
    // NDLNB's work; false when the record answer was refused (not UTF-8) or
    // the user stopped its download: the look-up then writes nothing more.
    bool fetchNdlRecord(const QString& akey, const QString& aISBN, const QString& TBL);
    QString m_mainName, m_hmName, m_conn1Name;
};

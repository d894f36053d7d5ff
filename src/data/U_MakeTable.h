#pragma once
// Holder of the schema scripts and the schema steps of both databases: the
// work database (MakeHead) and the main database (MakeTBL).
#include <QSqlDatabase>
#include <QString>

class TDM;

class TMakeTable {
public:
    explicit TMakeTable(TDM& dm);

    // Work database: creation script, migrations of older layouts of head
    // and Regist, first-start defaults of the settings row.
    void MakeHead();
    // Main database: creation script, upgrades, Reg rows, seeds; sets IsbnLength.
    void MakeTBL();
    // The structure alone of MakeTBL (tables, column upgrades, indexes), on
    // any database: what a file looks like once the schema step has run.
    static void MakeSchema(QSqlDatabase db);
    // Converts every stored ISBN and ISBN key to 13 digits in one transaction
    // (books, staged books, loans, reservations) and sets the ISBN length to
    // 13. Throws Sql::Error after rolling back.
    void ConvISBN();

    // The creation script of the work database (also used at build time to
    // make the installed HM.db3).
    static QString workScript();

private:
    TDM& m_dm;
};

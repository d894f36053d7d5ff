#pragma once
// Makes the data of a school library that has lent for ten years: books with
// titles, authors, readings, classifications and valid ISBNs (some copies of
// one title, some discarded or not for loan), borrowers numbered by entry
// year, class and number, loans over ten school years with a few thousand
// still open, and reservations. The main database is created by the
// program's own schema step; the rows go in through one transaction of
// prepared statements. The same scale always gives the same files.
#include "Scale.h"

#include <QDate>
#include <QString>

class Generator {
public:
    Generator(const Scale& scale, const QString& folder);

    // Makes the files unless the folder already holds this version of them.
    // Returns true when it generated.
    bool ensure();

    QString programFolder() const { return m_folder + QStringLiteral("/prog/"); }
    QString dataFolder() const { return m_folder + QStringLiteral("/data/"); }
    QString mainFile() const { return dataFolder() + QStringLiteral("QuiraData.db3"); }
    QString booksCsv() const { return m_folder + QStringLiteral("/books.csv"); }
    QString borrowersCsv() const { return m_folder + QStringLiteral("/borrowers.csv"); }

    // The fixed "today" of the data and of every benchmark.
    static QDate today();

private:
    void generate();
    void writeRows();
    void writeCsvFiles();
    QString stamp() const;

    Scale m_scale;
    QString m_folder;
};

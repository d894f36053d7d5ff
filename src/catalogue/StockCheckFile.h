#pragma once
// The file the stock-check tool writes: a database whose table chkTBL holds
// the scanned book numbers. Its numbers mark the books they name.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>

namespace StockCheckFile {

// The not-found numbers listed at most; the rest are counted.
inline constexpr int kMaxListed = 1000;

struct Result {
    qint64 read = 0;           // numbers in the file, repeats included
    qint64 marked = 0;         // books marked, earlier readings included
    QStringList unknown;       // the first numbers without a book, in the file's order
    qint64 unknownCount = 0;   // all of them
};

// Attaches the file to the main database, makes sure chkTBL is a plain
// table whose columns are all stored (nothing of the file is computed while
// it is read), marks every book it names and lists the numbers without a
// book. Throws Sql::Error with words that name the cause.
// The numbers are walked one by one for the not-found list; progress hears
// how many of them are done (every kProgressStep and at the end).
using Progress = std::function<void(qint64 done, qint64 total)>;
inline constexpr int kProgressStep = 200;
Result mark(QSqlDatabase db, const QString& file, const Progress& progress = {});

// The not-found list as the result window shows it: a number a line, and a
// last line saying how many there are when not all are listed.
QString unknownText(const Result& result);

} // namespace StockCheckFile

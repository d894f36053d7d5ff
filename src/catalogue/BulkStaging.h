#pragma once
// The staging rules of the bulk registration, apart from its window: a book
// number is staged in Book2 with its registration date and masters, its ISBN
// follows, and "仮登録" turns every read row (yobi2 empty) provisional.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>

class TDM;

namespace BulkStaging {

// The rows read and not yet provisional, as the staging grid and its CSV
// file show them.
QString readRowsSql();

// Digits only: the number conversions would also take group separators.
bool isNumber(const QString& text);
bool numberRegistered(QSqlDatabase db, qint64 number);
bool numberStaged(QSqlDatabase db, qint64 number);

// Stages a number that is neither in Book nor in Book2, with the date and
// the three master codes (保管場所, 購入財源, 受入先; null for none). False
// when the number is taken, staged meanwhile included.
bool stageNumber(QSqlDatabase db, qint64 number, const QVariant& date, const QVariantList& masters);

// The 13-character key of a scanned ISBN (978 and 13 characters, or 10
// characters); empty when the scan is no ISBN.
QString scannedIsbnKey(const QString& scanned);
// Stores the key of a scan into the staged row, in the database's ISBN length.
void storeIsbn(TDM& dm, qint64 number, const QString& key);

void removeRow(QSqlDatabase db, qint64 number);
// Removes every row read and not yet provisional.
void removeReadRows(QSqlDatabase db);

// "仮登録": every staged row becomes provisional, and those whose number is
// in Book meanwhile are removed; returns their numbers. One transaction.
QStringList makeProvisional(QSqlDatabase db);

// The line break of the lists' messages.
inline const QString kLineBreak = QStringLiteral("\n\r");
// How many numbers a message list shows before it only counts the rest.
// They run together on wrapping lines: a hundred numbers of nine digits wrap
// to about twenty lines of a message box, which then fits a 1366x768 screen
// (the same file read twice once listed thousands, a box 5,000 pixels tall).
inline constexpr int kListedNumbers = 100;
// The numbers of a message list, each followed by blanks; past the first
// kListedNumbers, "ほか N 件".
QString numberList(const QStringList& numbers);
// The message of the numbers "仮登録" found registered; empty for none.
QString provisionalMessage(const QStringList& registered);

} // namespace BulkStaging

#pragma once
// The school-year change of the borrower register: deleting the leaving
// borrowers of a user-number range, and replacing every user number by the
// next year's number collected in Seito_NO2.
#include <QSqlDatabase>
#include <QString>
#include <memory>

class TDataSet;

namespace YearChange {

// For the borrowers whose user numbers lie in from..to (compared as text):
// deletes their returned loans and their reservations, and the borrowers
// without an open loan with all their loans, each by fixed number. The
// deletions are one transaction: a failure leaves every table as it was.
// Throws Sql::Error.
void deleteLeavers(QSqlDatabase db, const QString& from, const QString& to);

// The statement listing next year's numbers held by more than one borrower
// (columns cnt and seito_No2).
QString duplicateSql();

// True when some borrower has no next-year number (empty or null).
bool hasMissingNewNumbers(QSqlDatabase db);

// Every user number becomes the next-year number, which is emptied. The
// check that every borrower has one and the change are one transaction: a
// borrower registered elsewhere since the last check (without a next-year
// number) makes it change nothing and return false. Throws Sql::Error.
bool applyNewNumbers(QSqlDatabase db);

// The Name table over the three exchange columns seito_No, NAME and
// Seito_NO2 with their labels, in user-number order and keyed by the user
// number. Its filter keeps an import from appending borrowers: a line whose
// user number nobody has is passed over (a borrower needs a fixed number,
// which the file does not carry).
std::unique_ptr<TDataSet> exchangeTable(const QString& connection);

} // namespace YearChange

#pragma once
// Deleting books together with what points at them, so that no loan or
// reservation is left naming a book that no longer exists and no borrower
// keeps counting a loan that is gone.
#include <QSqlDatabase>
#include <QString>
#include <QVariantMap>

namespace BookDeletion {

// Which loans of the deleted books go with them: all, or only the open ones
// (returned loans stay, as the statistics count them).
enum class Loans { All, OpenOnly };

// Deletes the rows of Book that meet `books`, and the loans and reservations
// whose BOOK_ID meets `links`; each borrower's open-loan count first loses
// the open loans deleted, and the other copies of a deleted book's title keep
// their reserved flag only while a reservation still holds them. Both
// conditions are fixed SQL text, their values bound through `params`. Runs in
// the caller's transaction; throws Sql::Error.
void deleteWithLinks(QSqlDatabase db, const QString& books, const QString& links, const QVariantMap& params = {},
                     Loans loans = Loans::All);

} // namespace BookDeletion

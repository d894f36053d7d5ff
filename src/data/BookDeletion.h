#pragma once
// Deleting books together with what points at them, so that no loan or
// reservation is left naming a book that no longer exists and no borrower
// keeps counting a loan that is gone.
#include <QSqlDatabase>
#include <QString>
#include <QVariantMap>

namespace BookDeletion {

// Deletes the rows of Book that meet `books`, and the loans and reservations
// whose BOOK_ID meets `links`; each borrower's open-loan count first loses
// the open loans deleted. Both conditions are fixed SQL text, their values
// bound through `params`. Runs in the caller's transaction; throws Sql::Error.
void deleteWithLinks(QSqlDatabase db, const QString& books, const QString& links, const QVariantMap& params = {});

} // namespace BookDeletion

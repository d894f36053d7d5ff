/*
 * Deletes books together with what points at them, in a fixed order. Open-loan counts are lowered
 * while the loans still exist, and then the loans and reservations go. The surviving copies'
 * reserved flags are recomputed while the deleted books still exist to supply their ISBNs, and the
 * books go last.
 */
#include "data/BookDeletion.h"

#include "platform/Sql.h"

namespace BookDeletion {

namespace {

// A copy stays reserved while a reservation names it or its title; a title's
// key may be the ISBN cut to 12 digits (older data), so 12 digits match.
void recomputeReservedCopies(QSqlDatabase db, const QString& books, const QVariantMap& params)
{
    // NOT COALESCE((books), 0) picks the surviving copies of each title, and a NULL result counts
    // as surviving, as it would in the delete. A reservation with ISBN 9784061234567 matches a
    // copy stored as 978406123456 through the 12-character prefix.
    Sql::execNamed(db, QStringLiteral(
        "UPDATE Book SET yoyakuF = EXISTS (SELECT 1 FROM yoyaku WHERE yoyaku.Book_ID = Book.BOOK_ID"
        " OR (yoyaku.ISBN_ID <> '' AND (yoyaku.ISBN_ID = Book.ISBN OR (length(yoyaku.ISBN_ID) >= 12"
        " AND length(Book.ISBN) >= 12 AND substr(yoyaku.ISBN_ID, 1, 12) = substr(Book.ISBN, 1, 12)))))"
        " WHERE ISBN <> '' AND ISBN IN (SELECT ISBN FROM Book WHERE %1) AND NOT COALESCE((%1), 0)").arg(books),
        params);
}

} // namespace

void deleteWithLinks(QSqlDatabase db, const QString& books, const QString& links, const QVariantMap& params, Loans loans)
{
    // With OpenOnly only loans whose kashiFlg is '1' are deleted. The count update below subtracts
    // open loans in either case.
    const QString loanLinks = loans == Loans::All ? links : QStringLiteral("kashiFlg = '1' AND (%1)").arg(links);
    // links is written after kashibo., so it must begin with a column name: BOOK_ID = :id becomes
    // kashibo.BOOK_ID = :id. MAX(0, …) keeps a stale count from going negative, and a null count
    // is taken as 0.
    Sql::execNamed(db, QStringLiteral(
        "UPDATE Name SET mihenkyakuSU = MAX(0, COALESCE(mihenkyakuSU, 0) - "
        "(SELECT COUNT(*) FROM kashibo WHERE kashibo.NAME_ID = Name.NAME_ID AND kashibo.kashiFlg = '1' AND kashibo.%1)) "
        "WHERE NAME_ID IN (SELECT NAME_ID FROM kashibo WHERE kashiFlg = '1' AND %1)").arg(links), params);
    Sql::execNamed(db, QStringLiteral("Delete from kashibo where ") + loanLinks, params);
    Sql::execNamed(db, QStringLiteral("Delete from yoyaku where ") + links, params);
    // Must run before the books are deleted, since it finds their titles through the rows that
    // books still selects.
    recomputeReservedCopies(db, books, params);
    Sql::execNamed(db, QStringLiteral("Delete from Book where ") + books, params);
}

} // namespace BookDeletion

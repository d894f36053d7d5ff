#pragma once
// What the book window does to a book record, apart from its widgets: the
// values a new or copied book starts from, the discard date, the spine colour,
// the number search, deleting a book and what the window remembers between
// openings. The window calls these; tests can call them without a window.
#include <QColor>
#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QVariantMap>
#include <optional>

class TDataSet;
class TDM;

namespace BookRecordRules {

// --- Numbers -----------------------------------------------------------------

// A book number typed into 図書番号 fits in at most 9 characters.
bool fitsBookNumber(const QString& typed);

// The ISBN key the ISBN box is looked up by, or empty when the text gives
// no 12- or 13-digit key.
QString isbnToLookUp(const QString& typed);

enum class Search {
    Found,
    IsbnNotRegistered,   // an ISBN scan no book carries
    NotFound,
};
struct SearchResult {
    Search outcome = Search::NotFound;
    qint64 number = 0;   // the book found
};
// The book a number typed or scanned into 番号検索 names: an ISBN beginning
// 978 (12 or 13 digits) names its first book; 10 digits or more are a label
// barcode whose last 7 digits are the number. Throws Sql::Error.
SearchResult findBook(TDM& dm, const QString& typed);

// --- New and copied books --------------------------------------------------------

// The number after the book the row stands on (1 when there is none).
qint64 nextNumber(const TDataSet& book);

// A new book after the last one (`book` on the last row): the next number,
// the registration date given, the last book's location, funding and
// acquisition codes, every flag 0.
QVariantMap newBook(const TDataSet& book, const QDate& registered);

// A copy of the current row (none when there is no row): every stored field
// but the loan and reservation flags, which start empty. The number is the
// caller's, taken after the rows are read again.
QVariantMap copiedBook(const TDataSet& book);

// A new book the window started and has not written: deleted when the window
// closes, by the key it is stored under. The key follows a number the user
// types into the new book, so a book whose number was typed is never the one
// deleted.
class NewBook {
public:
    void start();                  // a new book is being started
    void stored(qint64 key);       // its row was stored under `key`
    void end();                    // written, or gone with the window
    void forget();                 // no new book at all
    bool isOpen() const { return m_open; }
    qint64 key() const { return m_key; }   // -1 before it is stored
    // Around every write of the book table.
    void beforePost(const TDataSet& row);
    void afterPost(const TDataSet& row);
    // Closing: deletes the unwritten new book, when stored. Throws Sql::Error.
    void discard(QSqlDatabase db) const;

private:
    bool m_open = false;
    qint64 m_key = -1;
    qint64 m_keyBeforePost = -1;
};

// --- Discard date ------------------------------------------------------------------

// The discard date follows the discard tick only when the tick changes:
// passing the box keeps the date, so a book discarded years ago stays in
// that year's ledger.
class DiscardDate {
public:
    // The row's stored tick, until the user changes it (an edit starts from
    // the stored row).
    void follow(const TDataSet& book);
    // Leaving the box with `ticked` during an edit: a changed tick dates the
    // row today or clears its date.
    void leave(TDataSet& book, bool ticked);
    // Before an edited row is written, however (書込, closing the window,
    // moving to another book): the date follows a tick the box was not
    // left with.
    void beforeWrite(TDataSet& book);

private:
    bool m_dated = false;   // the tick the row's discard date was set for
};

// --- Spine colour -----------------------------------------------------------------

// The colour of the code typed into the colour box (no number reads as 0),
// as the colour table holds it; none for a code outside 0 to 20 or not in
// the table. Throws Sql::Error.
std::optional<QColor> spineColour(const TDM& dm, const QString& code);

// Before a write, with colours by location: the colour code becomes the
// location code where it differs.
void colourBeforeWriting(const TDM& dm, TDataSet& book);
// Leaving the location box during an edit, with colours by location: the
// colour code follows the location code.
void colourAfterLocation(const TDM& dm, TDataSet& book);

// --- Writing ------------------------------------------------------------------------

// Deletes the book with its loans and reservations, all or nothing.
void deleteBook(QSqlDatabase db, qint64 id);

// Deletes rows left without a number.
void deleteUnnumbered(QSqlDatabase db);

// The list and stock-check pages rely on flags holding 0 or 1; empty flags
// become 0 when a book without its lending flag is found, all in one
// transaction. Nothing is written when there is nothing to repair, so the
// book window opens while another workstation writes. Returns what to say
// once the window is open: empty, or why the repair could not be made (the
// file in use elsewhere); it is tried again at the next opening.
QString repairEmptyFlags(QSqlDatabase db);

qint64 bookCount(QSqlDatabase db);

// The book table on its last row, with the colour table and the masters
// the boxes choose from, read afresh.
void openTables(TDM& dm);
// The masters and the colour table closed.
void closeMasters(TDM& dm);

// Only web pages are opened from a book's shop address; another address
// could start a program.
bool isWebAddress(const QString& url);

// --- Remembered choices -------------------------------------------------------------

// "保管場所を色コードにする" as last left; none when never remembered.
std::optional<bool> rememberedColourByLocation(TDM& dm);
void rememberColourByLocation(TDM& dm, bool on);

// The look-up source chosen last; the work table of the look-ups is emptied.
void rememberSource(TDM& dm, int source);

} // namespace BookRecordRules

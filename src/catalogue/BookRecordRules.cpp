/*
 * Holds the book-record rules used by the registration and list pages. findBook resolves a typed
 * number or ISBN to a book number. newBook and copiedBook build the values for a fresh row, and
 * NewBook tracks the key of a just-stored new row so it can be deleted again. DiscardDate keeps
 * the discard date in step with the discard flag, and spineColour and the colour helpers follow
 * the storage-location code. The remaining functions delete and repair rows, reopen or close the
 * master tables, and read or store remembered choices.
 */
#include "catalogue/BookRecordRules.h"

#include "catalogue/BookKeys.h"
#include "data/Regist.h"
#include "data/U_DM.h"
#include "platform/Clock.h"
#include "platform/DataSet.h"
#include "platform/Sql.h"

#include <QUrl>

namespace BookRecordRules {
namespace {

bool editing(const TDataSet& ds)
{
    // True in Edit or Insert state, the only states in which the rules below change field values.
    return ds.state() == TDataSet::State::Edit || ds.state() == TDataSet::State::Insert;
}

// A code read as text from the last book: empty stays empty.
QVariant codeOrEmpty(const QString& text) { return text.isEmpty() ? QVariant() : QVariant(text.toLongLong()); }

const QString kColour = QStringLiteral("yobi1_ID");
const QString kLocation = QStringLiteral("HKN_ID");

} // namespace

// ---- numbers ------------------------------------------------------------------

bool fitsBookNumber(const QString& typed) { return typed.size() <= 9; }

QString isbnToLookUp(const QString& typed)
{
    const QString key = BookKeys::isbnLookupKey(typed);
    // Returns the key only when it has 12 or 13 characters, and an empty string otherwise.
    return key.size() == 12 || key.size() == 13 ? key : QString();
}

SearchResult findBook(TDM& dm, const QString& typed)
{
    QString digits = BookKeys::digits(typed);
    // A 12- or 13-digit string starting with 978 is treated as an ISBN. It is completed to 13
    // digits, cut to dm.IsbnLength and looked up; the lowest matching BOOK_ID replaces the digits,
    // and no match returns IsbnNotRegistered with 0.
    if ((digits.size() == 12 || digits.size() == 13) && digits.startsWith(QStringLiteral("978"))) {
        const QString isbn = TDM::CalcISBN13(digits).left(dm.IsbnLength);
        const QVariant id = Sql::scalar(dm.mainDb(),
                                        QStringLiteral("SELECT BOOK_ID FROM Book WHERE ISBN=? ORDER BY BOOK_ID LIMIT 1"), {isbn});
        if (!id.isValid()) return {Search::IsbnNotRegistered, 0};
        digits = id.toString();
    }
    // Longer numbers keep their last seven digits, so "1234567890" becomes 4567890. Empty or
    // non-numeric digits fail the conversion and give NotFound with number 0.
    if (digits.size() >= 10) digits = digits.right(7);
    bool ok = false;
    const qlonglong number = digits.toLongLong(&ok);
    const bool exists = ok && Sql::scalar(dm.mainDb(), QStringLiteral("SELECT COUNT(*) FROM Book WHERE BOOK_ID=?"),
                                          {number}).toInt() > 0;
    return {exists ? Search::Found : Search::NotFound, number};
}

// ---- new and copied books ---------------------------------------------------------

qint64 nextNumber(const TDataSet& book)
{
    QString last = book.text(QStringLiteral("BOOK_ID"));
    // Empty or non-numeric text counts as 0, so the first number is 1. "41" gives 42.
    if (last.isEmpty()) last = QStringLiteral("0");
    return last.toLongLong() + 1;
}

QVariantMap newBook(const TDataSet& book, const QDate& registered)
{
    // Reads the current row, so the new book takes the last book's location, source and supplier
    // codes. An empty code becomes a null value. All six flags start at 0.
    return {{QStringLiteral("BOOK_ID"), nextNumber(book)},
            {QStringLiteral("tourokubi"), Sql::dateValue(registered)},
            {QStringLiteral("HKN_ID"), codeOrEmpty(book.text(QStringLiteral("HKN_ID")))},
            {QStringLiteral("ZAIGEN_ID"), codeOrEmpty(book.text(QStringLiteral("ZAIGEN_ID")))},
            {QStringLiteral("UKEIRE_ID"), codeOrEmpty(book.text(QStringLiteral("UKEIRE_ID")))},
            {QStringLiteral("kashidashiF"), 0}, {QStringLiteral("yoyakuF"), 0}, {QStringLiteral("kintaiF"), 0},
            {QStringLiteral("heikaF"), 0}, {QStringLiteral("tenkenF"), 0}, {QStringLiteral("haikiF"), 0}};
}

QVariantMap copiedBook(const TDataSet& book)
{
    QVariantMap values;
    // With no current row (RecNo below 0), only the two nulled flags are returned. Calculated
    // fields are never copied.
    if (book.RecNo() >= 0)
        for (const TDataSet::Field& f : book.fields())
            if (!f.calculated) values.insert(f.name, book.value(f.name));
    values.insert(QStringLiteral("kashidashiF"), QVariant());
    values.insert(QStringLiteral("yoyakuF"), QVariant());
    return values;
}

void NewBook::start()
{
    m_open = true;
    m_key = -1;
}

void NewBook::stored(qint64 key) { m_key = key; }
void NewBook::end() { m_open = false; }

void NewBook::forget()
{
    m_open = false;
    m_key = -1;
}

void NewBook::beforePost(const TDataSet& row) { m_keyBeforePost = row.rowId(); }

void NewBook::afterPost(const TDataSet& row)
{
    // beforePost must run first. The key is replaced only when the row just posted is the stored
    // new book, so the row id it has after posting is the one discard later deletes.
    if (m_open && m_keyBeforePost == m_key) m_key = row.rowId();
}

void NewBook::discard(QSqlDatabase db) const
{
    // A key of -1, set by start and forget, deletes nothing.
    if (m_key >= 0) Sql::exec(db, QStringLiteral("Delete From Book where Book_ID = ?"), {m_key});
}

// ---- discard date ------------------------------------------------------------------

void DiscardDate::follow(const TDataSet& book)
{
    m_dated = book.Active() && book.asBool(QStringLiteral("haikiF"));
}

void DiscardDate::leave(TDataSet& book, bool ticked)
{
    // Writes only on a change of the flag while editing. Ticking stores today's date, and
    // unticking clears it.
    if (!editing(book) || ticked == m_dated) return;
    m_dated = ticked;
    book.setValue(QStringLiteral("haiki_date"), ticked ? Sql::dateValue(Clock::today()) : QVariant());
}

void DiscardDate::beforeWrite(TDataSet& book)
{
    // A row being inserted (a new book, a copy) is written as given.
    if (book.state() == TDataSet::State::Edit) leave(book, book.asBool(QStringLiteral("haikiF")));
}

// ---- spine colour -------------------------------------------------------------------

std::optional<QColor> spineColour(const TDM& dm, const QString& code)
{
    bool ok = false;
    // Text that is not a number is treated as code 0. Codes outside 0–20 give no colour.
    int id = code.toInt(&ok);
    if (!ok) id = 0;
    if (id < 0 || id > 20) return std::nullopt;
    // The colour table is open with the window (21 rows): read it there
    // rather than asking the database at every keystroke.
    QVariant value;
    const TDataSet& colours = *dm.colorTbl;
    // Rows are scanned in memory only when the table is open and fully fetched; otherwise a query
    // is run.
    if (colours.Active() && !colours.canFetchMore()) {
        const int idField = colours.fieldIndex(QStringLiteral("ID"));
        const int cd = colours.fieldIndex(QStringLiteral("colorCD"));
        for (int row = 0; row < colours.fetchedCount(); ++row)
            if (colours.valueAt(row, idField).toLongLong() == id && !colours.valueAt(row, idField).isNull()) {
                value = colours.valueAt(row, cd);
                break;
            }
    } else {
        value = Sql::scalar(dm.mainDb(), QStringLiteral("SELECT colorCD FROM ColorTbl WHERE ID=?"), {id});
    }
    if (!value.isValid()) return std::nullopt;
    // Colours are stored as Windows values $00BBGGRR.
    const qint64 bgr = value.toLongLong();
    // The low byte is red, the next green and the next blue. So 0x123456 gives red 0x56, green
    // 0x34, blue 0x12.
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

void colourBeforeWriting(const TDM& dm, TDataSet& book)
{
    // Runs only with colour-by-location on and a current row. The two codes are compared as text
    // before the location is copied into the colour code.
    if (dm.ColorByLocation && book.RecNo() >= 0 && book.text(kColour) != book.text(kLocation))
        book.setValue(kColour, book.value(kLocation));
}

void colourAfterLocation(const TDM& dm, TDataSet& book)
{
    if (dm.ColorByLocation && editing(book)) book.setValue(kColour, book.value(kLocation));
}

// ---- writing -------------------------------------------------------------------------

void deleteBook(QSqlDatabase db, qint64 id)
{
    // The commit follows all three deletes, so the book and its rows in kashibo and yoyaku are
    // removed together.
    Sql::Transaction t(db);
    for (const char* table : {"Book", "kashibo", "yoyaku"})
        Sql::execNamed(db, QStringLiteral("Delete From %1 where Book_ID = :PM1;").arg(QLatin1String(table)),
                       {{QStringLiteral(":PM1"), id}});
    t.commit();
}

void deleteUnnumbered(QSqlDatabase db)
{
    // Read first: there are none as a rule, and the delete would need the
    // write lock another workstation may hold.
    if (!Sql::scalar(db, QStringLiteral("SELECT 1 FROM Book WHERE Book_ID IS NULL LIMIT 1")).isValid()) return;
    Sql::exec(db, QStringLiteral("Delete From Book\r\nwhere Book_ID is Null"));
}

QString repairEmptyFlags(QSqlDatabase db)
{
    try {
        // Read first: the writes need the write lock, which another
        // workstation may hold for as long as its own action runs.
        QSqlQuery empty = Sql::exec(db, QStringLiteral("Select Book_ID from Book Where kashidashiF is null"));
        // Only a null kashidashiF triggers the updates. The query is finished before the
        // transaction starts.
        const bool found = empty.next();
        empty.finish();
        if (!found) return {};
        Sql::Transaction tx(db);
        // Each flag still null is set to 0. An Sql::Error from any step returns the message with
        // the error text, while success or nothing to repair returns an empty string.
        for (const char* flag : {"kashidashiF", "yoyakuF", "kintaiF", "heikaF", "tenkenF", "haikiF"})
            Sql::exec(db, QStringLiteral("update Book Set %1=0 Where %1 is null").arg(QLatin1String(flag)));
        tx.commit();
        return {};
    } catch (const Sql::Error& e) {
        return QStringLiteral("図書の空欄になっているフラグを直せませんでした。図書登録はこのまま使えます。"
                              "次にこの画面を開くときに、もう一度直します。\r\n")
               + e.message();
    }
}

qint64 bookCount(QSqlDatabase db) { return Sql::scalar(db, QStringLiteral("SELECT COUNT(*) FROM Book")).toLongLong(); }

void openTables(TDM& dm)
{
    dm.colorTbl->Close();
    // Each table is closed before opening, so it is re-read even if already open.
    dm.colorTbl->Open();
    dm.BOOK->Close();
    dm.BOOK->Open();
    // Leaves BOOK on its last row, the row nextNumber and newBook then read from.
    dm.BOOK->Last();
    for (TDataSet* ds : {dm.NDC.get(), dm.HKN.get(), dm.ZAIGEN.get(), dm.UKEIRE.get(), dm.Syozoku.get()}) {
        ds->Close();
        ds->Open();
    }
}

void closeMasters(TDM& dm)
{
    for (TDataSet* ds : {dm.NDC.get(), dm.HKN.get(), dm.ZAIGEN.get(), dm.UKEIRE.get(), dm.Syozoku.get(), dm.colorTbl.get()})
        ds->Close();
}

bool isWebAddress(const QString& url)
{
    const QString scheme = QUrl(url).scheme().toLower();
    // True only for a non-empty address whose scheme is http or https, in any letter case.
    return !url.isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// ---- remembered choices ------------------------------------------------------------

std::optional<bool> rememberedColourByLocation(TDM& dm)
{
    QSqlQuery remembered = Sql::exec(dm.hmDb(), QStringLiteral("SELECT S1 FROM Regist WHERE ID=12"));
    // No row 12 gives no remembered choice. An S1 starting with T, t, Y or y reads as true, and
    // any other value, including empty, reads as false.
    if (!remembered.next()) return std::nullopt;
    const QString s1 = remembered.value(0).toString();
    return !s1.isEmpty() && QStringLiteral("TtYy").contains(s1.at(0));
}

void rememberColourByLocation(TDM& dm, bool on)
{
    Regist regist(dm, 12);
    // Stored as "T" or "F", which the reader above maps back to true and false.
    regist.setS(1, on ? QStringLiteral("T") : QStringLiteral("F"));
    regist.save();
}

void rememberSource(TDM& dm, int source)
{
    dm.setHeadValue(QStringLiteral("PM8"), source);
    // Clears the wk table whenever the source is stored, but only if that table exists.
    if (Sql::tableExists(dm.hmDb(), QStringLiteral("wk"))) Sql::exec(dm.hmDb(), QStringLiteral("Delete From wk"));
}

} // namespace BookRecordRules

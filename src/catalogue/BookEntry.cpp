/*
 * Manages the book table's new, copied and edited rows on the registration page. startNew and
 * startCopy reopen the table, append a row after the last book and write it at once through write.
 * refusal turns a failed write into a NumberTaken, NumberUsed or Failed outcome by asking the file
 * who holds the number. m_newBook remembers the stored key of a new book. m_started snapshots that
 * book as offered, so typedInto, closing and leave can tell what the user added and either discard
 * the row by its key or write other edits.
 */
#include "catalogue/BookEntry.h"

#include "data/U_DM.h"
#include "platform/DataSet.h"
#include "platform/Sql.h"

#include <functional>

namespace {

const QString kNumber = QStringLiteral("BOOK_ID");

bool editing(const TDataSet& ds)
{
    return ds.state() == TDataSet::State::Edit || ds.state() == TDataSet::State::Insert;
}

bool empty(const QVariant& v) { return v.isNull() || v.toString().isEmpty(); }

} // namespace

BookEntry::BookEntry(TDM& dm) : m_dm(dm) {}

BookEntry::Outcome BookEntry::startNew(const QDate& registered)
{
    TDataSet& book = *m_dm.BOOK;
    m_newBook.start();
    // Any pending edit is dropped before the table is reopened, so the append starts from the
    // books as stored now, including other workstations' books.
    book.Cancel();
    book.Close();
    book.Open();
    book.Last();
    const Outcome stored = append(BookRecordRules::newBook(book, registered));
    if (stored.written()) {
        m_newBook.stored(book.rowId());
        // The stored row goes back into Edit so that typing continues on it; its key is recorded
        // first so onNewBook can recognise it.
        book.Edit();
    }
    m_started = current();
    return stored;
}

BookEntry::Outcome BookEntry::startCopy()
{
    TDataSet& book = *m_dm.BOOK;
    book.Cancel();
    // Values are taken before Close, which loses the current row; only the number is then replaced
    // with one after the last book.
    QVariantMap values = BookRecordRules::copiedBook(book);
    book.Close();
    book.Open();
    book.Last();
    values.insert(kNumber, BookRecordRules::nextNumber(book));
    return append(values);
}

BookEntry::Outcome BookEntry::append(const QVariantMap& values)
{
    TDataSet& book = *m_dm.BOOK;
    book.Append();
    for (auto it = values.begin(); it != values.end(); ++it) book.setValue(it.key(), it.value());
    m_offered = values.value(kNumber).toLongLong();
    return write();
}

BookEntry::Outcome BookEntry::write()
{
    TDataSet& book = *m_dm.BOOK;
    // With nothing pending this reports Written, matching Outcome's "nothing was pending".
    if (!editing(book)) return {};
    try {
        book.Post();
        return {};
    } catch (const ColumnCheck::Refused& e) {
        Outcome out;
        out.kind = Outcome::Kind::Refused;
        out.message = e.message();
        out.field = e.field();
        return out;
    } catch (const Sql::Error& e) {
        return refusal(e);
    }
}

BookEntry::Outcome BookEntry::refusal(const Sql::Error& e) const
{
    Outcome out;
    out.kind = Outcome::Kind::Failed;
    out.message = e.message();
    // Only a row error can be a number clash; any other failure stays Failed.
    if (!e.isRowError()) return out;
    const TDataSet& book = *m_dm.BOOK;
    const qint64 number = book.value(kNumber).toLongLong();
    try {
        // Another row under the number: the key refused it. Asked by key, so
        // the row itself (being renumbered) is never counted.
        const bool held = Sql::scalar(m_dm.mainDb(), QStringLiteral("SELECT COUNT(*) FROM Book WHERE BOOK_ID=? AND rowid<>?"),
                                      {number, book.rowId()})
                              .toLongLong() > 0;
        if (!held) return out;
        out.number = number;
        // Example: the row was offered 120 and another workstation stored 120 first, making 120
        // the highest; the outcome is NumberTaken with next = 121. A number the user typed over
        // the offer is NumberUsed instead.
        if (unsaved() && number == m_offered) {
            out.kind = Outcome::Kind::NumberTaken;
            out.next = Sql::scalar(m_dm.mainDb(), QStringLiteral("SELECT ifnull(MAX(BOOK_ID), 0) + 1 FROM Book")).toLongLong();
        } else {
            out.kind = Outcome::Kind::NumberUsed;
        }
    } catch (const Sql::Error&) {
        // The file cannot say whose number it is now: the write's own failure stands.
        out.number = 0;
    }
    return out;
}

void BookEntry::renumber(qint64 number)
{
    if (!unsaved()) return;
    m_dm.BOOK->setValue(kNumber, number);
    m_offered = number;
    // The snapshot follows the renumbering, so typedInto does not count the accepted number as
    // typing.
    m_started.insert(kNumber, number);
}

bool BookEntry::unsaved() const
{
    const TDataSet& book = *m_dm.BOOK;
    return book.state() == TDataSet::State::Insert;
}

void BookEntry::dropUnsaved()
{
    if (!unsaved()) return;
    // The dataset then stands on a stored book, which nothing here may take
    // for the new one: the page leaves its new or copied book.
    m_dm.BOOK->Cancel();
    m_newBook.forget();
    m_mode = Mode::Browse;
    m_offered = -1;
    m_started.clear();
}

bool BookEntry::onNewBook() const
{
    return m_newBook.isOpen() && m_dm.BOOK->Active() && m_dm.BOOK->rowId() == m_newBook.key();
}

bool BookEntry::typedInto() const
{
    if (!onNewBook()) return false;
    const QVariantMap now = current();
    for (auto it = now.begin(); it != now.end(); ++it) {
        const QVariant was = m_started.value(it.key());
        // Null and empty text count as the same, so a field cleared to "" is not taken for typing.
        if (empty(it.value()) != empty(was) || (!empty(was) && it.value().toString() != was.toString())) return true;
    }
    return false;
}

BookEntry::Closing BookEntry::closing() const
{
    // An untouched new book closes without asking, and discardNewBook removes it.
    if (onNewBook()) return typedInto() ? Closing::Ask : Closing::Close;
    return editing(*m_dm.BOOK) ? Closing::Write : Closing::Close;
}

void BookEntry::discardNewBook()
{
    if (!m_newBook.isOpen()) return;
    // Only the new row's own pending edit is cancelled; another row being edited is left to leave
    // or the caller.
    if (onNewBook()) m_dm.BOOK->Cancel();
    m_newBook.discard(m_dm.mainDb());
    m_newBook.end();
}

QString BookEntry::leave()
{
    TDataSet& book = *m_dm.BOOK;
    QString failure;
    // Each step runs even if an earlier one threw; only the first message is kept.
    const auto attempt = [&failure](const std::function<void()>& step) {
        try {
            step();
        } catch (const Sql::Error& e) {
            if (failure.isEmpty()) failure = e.message();
        }
    };
    // The new row's pending edit may carry a number the user typed, perhaps
    // one of another book: only that edit is cancelled, and the row deleted
    // by its stored key. Any other book's edit is written.
    if (!onNewBook()) attempt([&] {
        if (editing(book)) book.Post();
    });
    attempt([&] { discardNewBook(); });
    // Whatever failed, the table ends browsing with no pending edit.
    book.Cancel();
    return failure;
}

QVariantMap BookEntry::current() const
{
    QVariantMap values;
    const TDataSet& book = *m_dm.BOOK;
    // RecNo below zero means no current row, so an empty map is returned.
    if (!book.Active() || book.RecNo() < 0) return values;
    for (const TDataSet::Field& f : book.fields())
        if (!f.calculated) values.insert(f.name, book.value(f.name));
    return values;
}

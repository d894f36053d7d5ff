#pragma once
// The registration page's working modes apart from its widgets: the new or
// copied book a press started (a new book is known by the key it is stored
// under), an appended row the file has not stored (another workstation took
// its number at the same moment), writing the row being worked on and what a
// refusal of it means, and what closing the window does with that work.
#include "catalogue/BookRecordRules.h"

#include <QDate>
#include <QString>
#include <QVariantMap>

class TDM;
namespace Sql {
class Error;
}

class BookEntry {
public:
    enum class Mode { Browse, Edit, New, Copy };

    // What writing the row being worked on came to.
    struct Outcome {
        enum class Kind {
            Written,       // stored, or nothing was pending
            Refused,       // a value its column cannot hold; `field` names the column
            NumberTaken,   // the number offered was stored by another workstation meanwhile
            NumberUsed,    // the number typed is another book's
            Failed,        // the file: in use elsewhere, full, read-only
        };
        Kind kind = Kind::Written;
        QString message;
        QString field;
        qint64 number = 0;   // NumberTaken, NumberUsed: the number refused
        qint64 next = 0;     // NumberTaken: the number after the highest stored now
        bool written() const { return kind == Kind::Written; }
    };

    // What closing the window does with the work in progress.
    enum class Closing {
        Close,     // nothing left, or the unwritten new book goes as it was offered
        Ask,       // the unwritten new book holds what was typed or looked up
        Write,     // an edit (a copy's, a book's) is written first
    };

    explicit BookEntry(TDM& dm);

    Mode mode() const { return m_mode; }
    void setMode(Mode mode) { m_mode = mode; }
    bool onNewRecord() const { return m_mode == Mode::New || m_mode == Mode::Copy; }
    BookRecordRules::NewBook& newBook() { return m_newBook; }
    const BookRecordRules::NewBook& newBook() const { return m_newBook; }

    // F2: the books read again and a new book appended after the last one,
    // written at once and put back into editing. 複写登録: the same with the
    // current book's values. Throws Sql::Error when the books cannot be read.
    Outcome startNew(const QDate& registered);
    Outcome startCopy();

    // Writes the row being worked on, once.
    Outcome write();
    // The unsaved row takes the number the user accepted in place of the one
    // another workstation took.
    void renumber(qint64 number);

    // The current row is an appended row the file has not stored.
    bool unsaved() const;
    // Drops that row alone: nothing stored is deleted or renumbered, and the
    // page has no new or copied book any more.
    void dropUnsaved();

    // The current row is the new book, not yet written.
    bool onNewBook() const;
    // The new book holds something the window did not offer (typed or looked up).
    bool typedInto() const;

    Closing closing() const;
    // Closing: the unwritten new book goes, by the key it is stored under.
    // Throws Sql::Error (a lock elsewhere).
    void discardNewBook();
    // The window is closed all the same: the unwritten new book goes, any
    // other pending edit is written, and the table is left browsing.
    // Returns the first failure, empty when there was none.
    QString leave();

    // Around every write of the book table.
    void beforePost(const TDataSet& row) { m_newBook.beforePost(row); }
    void afterPost(const TDataSet& row) { m_newBook.afterPost(row); }

private:
    Outcome append(const QVariantMap& values);
    Outcome refusal(const Sql::Error& e) const;
    QVariantMap current() const;

    TDM& m_dm;
    Mode m_mode = Mode::Browse;
    BookRecordRules::NewBook m_newBook;
    qint64 m_offered = -1;     // the number the new or copied row was offered
    QVariantMap m_started;     // the new book as the window offered it
};

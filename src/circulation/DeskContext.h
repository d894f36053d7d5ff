#pragma once
// What the desk's reservation tabs need of the desk they sit on: its embargo
// on new books and its current book. The desk window implements it, so the
// tabs reach the desk without knowing its window.
#include <QtGlobal>

class QString;

class DeskContext {
public:
    // Days after registration during which a book is still new.
    virtual int embargoDays() const = 0;
    // Takes a book either tab found as the desk's current book.
    virtual void setCurrentBook(qint64 bookId, const QString& isbnKey) = 0;

protected:
    ~DeskContext() = default;
};

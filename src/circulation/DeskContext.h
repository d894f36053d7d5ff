#pragma once
// What the desk's reservation tabs need of the desk they sit on: its embargo
// on new books and its current book. The desk window implements it, so the
// tabs reach the desk without knowing its window.
#include <QtGlobal>

class QString;

class DeskContext {
public:
    // Days after registration during which a book is still new, as the
    // school set them: read now when the desk could not read them at
    // opening. Throws Sql::Error while they still cannot be read.
    virtual int schoolEmbargoDays() = 0;
    // Takes a book either tab found as the desk's current book.
    virtual void setCurrentBook(qint64 bookId, const QString& isbnKey) = 0;

protected:
    ~DeskContext() = default;
};

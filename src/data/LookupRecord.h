#pragma once
// The record of the last bibliographic look-up and how it completes a book
// row: only empty columns are filled, the ISBN is always set, and the
// classification gives the class code, spine colour, call number and remark.
#include <QString>

class TDataSet;

struct TLookupRecord {
    QString series, title, subtitle, volume;
    QString authors[4];
    QString titleReading, authorReading;
    QString publisher, publicationDate, size, pages, price;
    QString url, classification, isbn, subject;

    // Empties every field but the volume and the ISBN.
    void clear();
    // Empties the volume as well; the ISBN stays.
    void clearWithVolume();
};

namespace BookData {

// Which book table a look-up writes into: the catalogue's Book or the
// staged rows of Book2, whose ISBN, colour and location columns are named
// differently.
enum class Target { Book, Book2 };

// Writes the record into the current row of `ds` and posts it. Rewrites the
// record's price, ISBN and classification into their processed form.
// A failing post raises Sql::Error with the row still in edit mode.
void write(TDataSet& ds, Target target, TLookupRecord& rec, int isbnLength, bool colorByLocation);

} // namespace BookData

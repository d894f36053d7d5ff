#pragma once
// The national library search service: its request addresses and the
// readers of its XML answers (search by ISBN or title, record by id). Pure
// text in and out; the data module downloads and writes.
#include "data/LookupRecord.h"

#include <QString>
#include <QVector>

namespace NdlLookup {

// `base` is scheme and host ("https://ndlsearch.ndl.go.jp").
QString isbnSearchUrl(const QString& base, const QString& isbn13);
QString titleSearchUrl(const QString& base, const QString& title, const QString& creator,
                       const QString& publisher);
QString recordUrl(const QString& base, const QString& key);
// Start of a record page address, whose last segment is the record's id.
QString recordPrefix(const QString& base);

// Fills `rec` (emptied first, the volume too; the ISBN stays) from a search
// answer: each field from the first occurrence of its tag, so a field the
// first item lacks is taken from a later item.
void parseSearch(const QString& answer, TLookupRecord& rec);
// The id of the first record page named in a search answer; "" when none.
QString recordId(const QString& answer, const QString& base);
// Completes `rec` from a record answer (commas already turned to blanks):
// each value found replaces the record's, titles and ISBN stay.
void parseRecord(const QString& answer, TLookupRecord& rec);

// One hit of a title search.
struct Hit {
    QString title, author, publisher, id, isbn, memo;
};
// The hits of a title-search answer up to the first item without a title.
QVector<Hit> parseHits(const QString& answer, const QString& base);

} // namespace NdlLookup

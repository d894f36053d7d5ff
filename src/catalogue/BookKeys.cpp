/*
 * Turns text typed or scanned into the book window's ISBN box into a lookup key, and rewrites a
 * row's typed ISBN into the form the database stores.
 */
#include "catalogue/BookKeys.h"

#include "data/Isbn.h"
#include "platform/DataSet.h"

namespace BookKeys {
namespace {
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }
} // namespace

QString digits(const QString& text)
{
    QString out;
    for (const QChar c : text)
        if (isDigit(c)) out += c;
    return out;
}

QString isbnLookupKey(const QString& text)
{
    if (text.isEmpty()) return {};
    // Hyphens and spaces are dropped from all but the last character. For example,
    // "978-4-10-101001-4" gives "978410101001" plus "4", which makes 13 digits and is kept as it
    // is.
    QString key = digits(text.left(text.size() - 1));
    const QChar last = text.back();
    if (isDigit(last) || last == u'X' || last == u'x') key += last;
    // An ISBN-10 becomes the ISBN-13 of the same book, with its own check digit.
    if (key.size() == 10) key = Isbn::calcIsbn13(key);
    return key;
}

void normaliseIsbn(TDataSet& row, const QString& field, int isbnLength)
{
    const QString typed = row.text(field);
    const QString isbn = Isbn::stored(typed, isbnLength);
    // An ISBN already in stored form is not written again.
    if (!isbn.isEmpty() && isbn != typed) row.setValue(field, isbn);
}

} // namespace BookKeys

#pragma once
// Keys the book window reads from typed or scanned text.
#include <QString>

class TDataSet;

namespace BookKeys {

// The ISBN to look up from the ISBN box: the decimal digits of every
// character but the last, the last kept when it is a digit, "X" or "x";
// ten characters become the ISBN-13 with its check digit.
QString isbnLookupKey(const QString& text);

// The decimal digits of a text.
QString digits(const QString& text);

// Before a book row is stored: the ISBN typed into its field in the stored
// form (normalised, cut to the database's ISBN length); a text that gives no
// ISBN stays as typed.
void normaliseIsbn(TDataSet& row, const QString& field, int isbnLength);

} // namespace BookKeys

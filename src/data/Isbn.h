#pragma once
// ISBN normalisation: any typed, scanned or looked-up ISBN becomes the 13
// digits of an EAN-13 with its check digit; a stored 12-digit ISBN (data of
// earlier revisions, without the check digit) is shown with it.
#include <QString>

namespace Isbn {

// 13-digit ISBN of the text: only its digits count (full-width digits as
// well); 9 or 10 digits get "978" in front; the first 12 get their check
// digit. A text with fewer than 12 usable digits (and not 9 or 10) comes
// back exactly as passed.
QString calcIsbn13(const QString& aISBN);

// The ISBN as the book tables store it: the normalised ISBN cut to the
// database's ISBN length (12 or 13), with the check digit of its own digits.
// Empty when the text gives no ISBN (see calcIsbn13).
QString stored(const QString& text, int isbnLength);

// The stored 12-character ISBN followed by its check digit; empty for any
// other length and for a value beginning with "978・".
QString withCheckDigit(const QString& stored);

// EAN-13 check digit of 12 characters (a character that is not a digit counts 0).
QChar checkDigit(const QString& twelve);

} // namespace Isbn

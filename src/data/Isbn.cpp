/*
 * Normalises ISBN text. Blanks and control characters are trimmed from both ends, and only decimal
 * digits of any script are kept, as ASCII digits. 9 or 10 digits get a 978 prefix, and the EAN-13
 * check digit from checkDigit is added. stored and withCheckDigit build on that result for the
 * form the database keeps.
 */
#include "data/Isbn.h"

namespace Isbn {
namespace {

// Blanks and control characters at either end, as typed or scanned.
QString trimmedEnds(const QString& s)
{
    qsizetype from = 0;
    qsizetype to = s.size();
    while (from < to && (s.at(from) <= u' ' || s.at(from).isSpace())) ++from;
    while (to > from && (s.at(to - 1) <= u' ' || s.at(to - 1).isSpace())) --to;
    return s.mid(from, to - from);
}

// Decimal digits of every script (full-width ones from an input method
// included) as ASCII digits, in their order.
QString digitsOf(const QString& s)
{
    QString out;
    out.reserve(s.size());
    for (const QChar c : s) {
        const int v = c.digitValue();
        if (c.category() == QChar::Number_DecimalDigit && v >= 0) out += QChar(u'0' + v);
    }
    return out;
}

} // namespace

QChar checkDigit(const QString& twelve)
{
    int sum = 0;
    for (qsizetype i = 0; i < 12 && i < twelve.size(); ++i) {
        const int v = qMax(0, twelve.at(i).digitValue());
        sum += (i % 2 == 0) ? v : 3 * v;
    }
    // Weights 1 and 3 alternate, starting from the first digit. A sum of 97 gives (10 - 7) % 10 =
    // 3, and a sum ending in 0 gives 0 rather than 10.
    const int check = (10 - sum % 10) % 10;
    return QChar(u'0' + check);
}

QString calcIsbn13(const QString& aISBN)
{
    QString digits = digitsOf(trimmedEnds(aISBN));
    // A 9-digit ISBN without its check digit becomes 12 digits. A full 10-digit one becomes 13,
    // and the truncate below drops its old check digit so a new one is computed.
    if (digits.size() == 9) digits.prepend(QStringLiteral("978"));
    if (digits.size() == 10) digits.prepend(QStringLiteral("978"));
    digits.truncate(12);
    if (digits.size() != 12) return aISBN;
    return digits + checkDigit(digits);
}

QString stored(const QString& text, int isbnLength)
{
    const QString isbn = calcIsbn13(text);
    // A text that calcIsbn13 returned unchanged had fewer than 12 usable digits, so it fails one
    // of these two tests and gives an empty result.
    if (isbn.size() != 13 || digitsOf(isbn) != isbn) return {};
    return isbn.left(isbnLength);
}

QString withCheckDigit(const QString& stored)
{
    if (stored.startsWith(QStringLiteral("978・")) || stored.size() != 12) return {};
    return stored + checkDigit(stored);
}

} // namespace Isbn

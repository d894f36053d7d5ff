/*
 * Moves a fetched look-up record into a book row. clear resets a record but keeps its volume and
 * ISBN. write puts the dataset in edit mode and fills only the empty columns, cutting text to the
 * column widths. It then overwrites the ISBN, derives the classification, colour and call number,
 * and posts.
 */
#include "data/LookupRecord.h"

#include "data/Isbn.h"
#include "data/LookupText.h"
#include "platform/DataSet.h"
#include "platform/Text.h"

#include <QHash>

void TLookupRecord::clear()
{
    // Volume and ISBN are copied out before a default-constructed record replaces every field,
    // then put back.
    const QString keptVolume = volume;
    const QString keptIsbn = isbn;
    *this = TLookupRecord();
    volume = keptVolume;
    isbn = keptIsbn;
}

void TLookupRecord::clearWithVolume()
{
    clear();
    volume.clear();
}

namespace BookData {
namespace {

// Widths of the book columns; a longer fetched value is cut so that the row
// keeps to its declared layout.
int widthOf(const QString& column)
{
    static const QHash<QString, int> widths{
        {QStringLiteral("syomei1"), 60},    {QStringLiteral("syomei2"), 60},  {QStringLiteral("syomei3"), 60},
        {QStringLiteral("cyosya1"), 30},    {QStringLiteral("cyosya2"), 30},  {QStringLiteral("cyosya3"), 30},
        {QStringLiteral("cyosya4"), 30},    {QStringLiteral("key1"), 30},     {QStringLiteral("key2"), 30},
        {QStringLiteral("syuppansya"), 30}, {QStringLiteral("syuppannen"), 14}, {QStringLiteral("ookisa"), 15},
        {QStringLiteral("pageSuu"), 10},    {QStringLiteral("biko"), 10},
        {QStringLiteral("URL"), 100}};
    // A column that is not listed gets 0, which setText takes as no limit.
    return widths.value(column, 0);
}

bool isEmpty(const TDataSet& ds, const QString& column) { return ds.value(column).toString().isEmpty(); }

void setText(TDataSet& ds, const QString& column, const QString& value)
{
    const int width = widthOf(column);
    ds.setValue(column, width > 0 ? value.left(width) : value);
}

void fillIfEmpty(TDataSet& ds, const QString& column, const QString& value)
{
    if (isEmpty(ds, column)) setText(ds, column, value);
}

// A number column set from text: empty text leaves it empty.
QVariant number(const QString& digits)
{
    if (digits.isEmpty()) return {};
    bool ok = false;
    // A text that does not parse as a number is stored as the text itself.
    const double d = digits.toDouble(&ok);
    return ok ? QVariant(d) : QVariant(digits);
}

} // namespace

void write(TDataSet& ds, Target target, TLookupRecord& rec, int isbnLength, bool colorByLocation)
{
    const bool book2 = target == Target::Book2;
    const QString isbnColumn = book2 ? QStringLiteral("ISBN2") : QStringLiteral("ISBN");
    const QString colourColumn = book2 ? QStringLiteral("yobi1") : QStringLiteral("yobi1_ID");
    const QString locationColumn = book2 ? QStringLiteral("hkn_ID2") : QStringLiteral("HKN_ID");
    static const QString digits = QStringLiteral("0123456789");

    // The price is reduced to the characters of digits before number() turns it into a double.
    rec.price = LookupText::keepOnly(rec.price, digits);
    ds.Edit();
    fillIfEmpty(ds, QStringLiteral("syomei1"), rec.series);
    fillIfEmpty(ds, QStringLiteral("syomei2"), rec.title);
    fillIfEmpty(ds, QStringLiteral("syomei3"), rec.subtitle);
    fillIfEmpty(ds, QStringLiteral("key1"), Text::toHalfWidth(rec.titleReading));
    fillIfEmpty(ds, QStringLiteral("key2"), Text::toHalfWidth(rec.authorReading));
    for (int i = 0; i < 4; ++i) fillIfEmpty(ds, QStringLiteral("cyosya%1").arg(i + 1), rec.authors[i]);
    fillIfEmpty(ds, QStringLiteral("syuppansya"), rec.publisher);
    fillIfEmpty(ds, QStringLiteral("syuppannen"), Text::toHalfWidth(rec.publicationDate));
    fillIfEmpty(ds, QStringLiteral("ookisa"), Text::toHalfWidth(rec.size));
    fillIfEmpty(ds, QStringLiteral("pageSuu"), Text::toHalfWidth(rec.pages));
    // Price and subject are set directly, without setText's width cut.
    if (isEmpty(ds, QStringLiteral("kakaku"))) ds.setValue(QStringLiteral("kakaku"), number(rec.price));
    if (isEmpty(ds, QStringLiteral("kenmei1"))) ds.setValue(QStringLiteral("kenmei1"), rec.subject);
    fillIfEmpty(ds, QStringLiteral("URL"), rec.url);

    // Unlike the other columns, the ISBN is written even when the row already has one. A
    // 10-character ISBN goes to 13 digits first, so with isbnLength 12 the row keeps 978 followed
    // by the first nine digits of the old ISBN.
    if (rec.isbn.size() == 10) rec.isbn = Isbn::calcIsbn13(rec.isbn);
    ds.setValue(isbnColumn, rec.isbn.left(isbnLength));

    // Full-width Ｅ and Ｙ are tested before keepOnly strips letters. They become 913 with colour 11
    // and 933 with colour 12.
    const bool picture = rec.classification == QStringLiteral("Ｅ");
    const bool foreign = rec.classification == QStringLiteral("Ｙ");
    rec.classification = LookupText::keepOnly(rec.classification, digits + u'.');
    if (isEmpty(ds, QStringLiteral("NDC_ID")) && (!rec.classification.isEmpty() || picture || foreign)) {
        int colour = -1;
        if (picture) {
            rec.classification = QStringLiteral("913");
            colour = 11;
        } else if (foreign) {
            rec.classification = QStringLiteral("933");
            colour = 12;
        }
        // The first two characters plus '0' are used: classification 913.6 gives 910, stored as a
        // double.
        ds.setValue(QStringLiteral("NDC_ID"), number(rec.classification.left(2) + u'0'));
        if (colour < 0) {
            // A first character always exists here, because the branch needs a non-empty
            // classification or one of the two replaced values. A leading ASCII digit d gives
            // colour d, and a leading '.' gives 0.
            const QChar first = rec.classification.at(0);
            colour = first.isDigit() && first.unicode() < 128 ? first.digitValue() : 0;
        }
        QVariant colourValue = colour;
        // With colorByLocation on and a location set, the location value replaces the derived
        // colour.
        if (colorByLocation && !isEmpty(ds, locationColumn)) colourValue = ds.value(locationColumn);
        ds.setValue(colourColumn, colourValue);
        // The call number is held with 14 characters in Book, 20 in Book2.
        const QString callNumber = rec.classification.left(3) + u'-' + rec.authorReading.left(1) + u'-' + rec.volume;
        ds.setValue(QStringLiteral("seikyu"), callNumber.left(book2 ? 20 : 14));
    }
    // biko receives the classification as this method left it: only digits and dots, or 913 or 933
    // for the two letters.
    fillIfEmpty(ds, QStringLiteral("biko"), rec.classification);
    // The record's rewritten price and classification stay in rec after the call, because rec is
    // passed by reference.
    ds.Post();
}

} // namespace BookData

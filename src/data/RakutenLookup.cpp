/*
 * Builds the bookshop's ISBN search address and fills a lookup record from its JSON answer read as
 * plain text. parseAnswer moves one Cursor through the answer after its commas are made blanks;
 * the author fields are read moving forward, every other field after resetting to the start.
 */
#include "data/RakutenLookup.h"

#include "data/LookupText.h"
#include "platform/Text.h"

using LookupText::Cursor;

namespace RakutenLookup {

QString searchUrl(const QString& base, const QString& isbn13, const QString& applicationId)
{
    // Both query values are percent-encoded; the genre is fixed to 001.
    return base + QStringLiteral("/services/api/BooksBook/Search/20170404?format=json&isbn=") +
           QString::fromLatin1(LookupText::encodeQueryValue(isbn13)) +
           QStringLiteral("&booksGenreId=001&applicationId=") +
           QString::fromLatin1(LookupText::encodeQueryValue(applicationId));
}

void parseAnswer(const QString& answer, TLookupRecord& rec)
{
    rec.clear();
    Cursor c(Text::commaToSpace(answer));
    // The authors follow their reading in the shop's answer.
    rec.authorReading = c.key(QStringLiteral("authorKana"));
    LookupText::splitAuthors(c.afterPattern(QStringLiteral("author\":\"")), rec.authors);
    const auto fromStart = [&c](const QString& key) {
        c.reset();
        return c.key(key);
    };
    rec.subtitle = fromStart(QStringLiteral("subTitle"));
    rec.title = fromStart(QStringLiteral("title"));
    rec.subject = fromStart(QStringLiteral("itemCaption"));
    rec.publisher = fromStart(QStringLiteral("publisherName"));
    rec.publicationDate = fromStart(QStringLiteral("salesDate"));
    rec.url = fromStart(QStringLiteral("itemUrl"));
    c.reset();
    // Read after a pattern that ends at the colon, since the price is an unquoted number.
    rec.price = c.afterPattern(QStringLiteral("\"itemPrice\":"));
    rec.volume.clear();
}

} // namespace RakutenLookup

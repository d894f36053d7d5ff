/*
 * Builds the form fields of the MARC service's two requests and reads its compact JSON answers by
 * key through LookupText::Cursor. A search by ISBN answers with a token and a record number
 * (TG001), and both go into the record request. Its answer fills a TLookupRecord field by field
 * from the tag keys.
 */
#include "data/MarcLookup.h"

#include "data/LookupText.h"

namespace MarcLookup {

Fields searchFields(const QString& user, const QString& password, const QString& isbn)
{
    // The service reads these names in this order. The values are raw here; encoded() encodes them
    // when the client does not.
    return {{QStringLiteral("id"), user}, {QStringLiteral("pw"), password}, {QStringLiteral("isbn"), isbn}};
}

Fields recordFields(const QString& user, const QString& password, const QString& ksno, const QString& token)
{
    return {{QStringLiteral("id"), user},
            {QStringLiteral("pw"), password},
            {QStringLiteral("ksno"), ksno},
            {QStringLiteral("token"), token}};
}

Fields encoded(const Fields& fields)
{
    Fields out;
    // Names stay as they are. Each value is replaced by its encoded bytes, read as Latin-1 at one
    // character per byte.
    for (const auto& [name, value] : fields)
        out.append({name, QString::fromLatin1(LookupText::encodeQueryValue(value))});
    return out;
}

SearchAnswer parseSearch(const QString& compact)
{
    SearchAnswer a;
    LookupText::Cursor c(compact);
    // An errmsg key anywhere in the answer makes it an error, and the token and ksno stay empty.
    if (c.contains(QStringLiteral("\"errmsg\":"))) {
        a.hasError = true;
        a.errorText = c.key(QStringLiteral("errmsg"));
        return a;
    }
    a.token = c.key(QStringLiteral("token"));
    a.ksno = c.key(QStringLiteral("TG001"));
    return a;
}

void parseRecord(const QString& compact, TLookupRecord& rec)
{
    rec.clear();
    LookupText::Cursor c(compact);
    rec.title = c.key(QStringLiteral("TG251A"));
    rec.subtitle = c.key(QStringLiteral("TG251B"));
    // The authors come as one text and are split into rec.authors last, after all other fields are
    // read.
    const QString authors = c.key(QStringLiteral("TG251F"));
    rec.volume = c.key(QStringLiteral("TG251D"));
    rec.publisher = c.key(QStringLiteral("TG270B"));
    rec.publicationDate = c.key(QStringLiteral("TG270D"));
    rec.pages = c.key(QStringLiteral("TG275A"));
    rec.size = c.key(QStringLiteral("TG275B"));
    rec.series = c.key(QStringLiteral("TG281A"));
    rec.price = c.key(QStringLiteral("TG360C"));
    rec.subject = c.key(QStringLiteral("TG377A"));
    rec.titleReading = c.key(QStringLiteral("TG551A"));
    rec.classification = c.key(QStringLiteral("TG677A"));
    rec.authorReading = c.key(QStringLiteral("TG751A"));
    LookupText::splitAuthors(authors, rec.authors);
}

} // namespace MarcLookup

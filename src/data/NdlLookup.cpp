/*
 * Builds request URLs for a catalogue service's opensearch and OAI-PMH endpoints and reads their
 * XML answers by plain text matching, not by parsing XML. parseSearch clears a TLookupRecord and
 * fills it from a search answer. recordId, or a Hit's id from parseHits, gives the key that
 * recordUrl needs. parseRecord then lays the fuller record's non-empty fields over the same
 * record, so it is meant to run after parseSearch. Each field is read with a Cursor that is reset
 * first, so every lookup starts from the answer's beginning.
 */
#include "data/NdlLookup.h"

#include "data/LookupText.h"
#include "platform/Text.h"

#include <QUrl>

using LookupText::Cursor;
using LookupText::endTag;

namespace NdlLookup {
namespace {

QString encoded(const QString& value) { return QString::fromLatin1(LookupText::encodeQueryValue(value)); }

// Pages and size of an extent such as "223p ; 20cm".
void splitExtent(QString extent, QString& pages, QString& size, bool onlyWhenFound)
{
    const qsizetype semi = extent.indexOf(u';');
    if (semi >= 0) {
        const QString p = extent.left(semi);
        if (!onlyWhenFound || !p.isEmpty()) pages = p;
        extent = extent.mid(semi + 2);
    } else if (!onlyWhenFound) {
        // Without a semicolon the whole extent counts as pages, and size is left untouched.
        pages = extent;
        return;
    }
    const qsizetype cm = extent.indexOf(QStringLiteral("cm"));
    if (cm >= 0) extent.remove(cm, 2);
    if (!onlyWhenFound || !extent.isEmpty()) size = extent;
}

// Tries the classification editions from the newest to the plain one, and keeps the first
// non-empty value.
QString classificationOfSearch(Cursor& c)
{
    static const char* const kinds[] = {"NDC10", "NDC9", "NDC8", "NDC"};
    QString value;
    for (const char* kind : kinds) {
        value = c.between(QStringLiteral("<dc:subject xsi:type=\"dcndl:%1\">").arg(QLatin1String(kind)),
                          QStringLiteral("</dc:subject>"));
        if (!value.isEmpty()) break;
    }
    return Text::toHalfWidth(value);
}

// A full record carries its classification either as a URI ending in "/ndcN/value" or as element
// text; every edition is tried in the URI form before any edition in the text form.
QString classificationOfRecord(Cursor& c)
{
    static const char* const kinds[] = {"10", "9", "8", ""};
    for (const char* kind : kinds) {
        const QString v = c.between(QStringLiteral("/ndc%1/").arg(QLatin1String(kind)), QStringLiteral("\"/>"));
        if (!v.isEmpty()) return v;
    }
    for (const char* kind : kinds) {
        const QString v = c.between(QStringLiteral("NDC%1\">").arg(QLatin1String(kind)), QStringLiteral("</"));
        if (!v.isEmpty()) return v;
    }
    return {};
}

} // namespace

QString isbnSearchUrl(const QString& base, const QString& isbn13)
{
    return base + QStringLiteral("/api/opensearch?isbn=") + encoded(isbn13);
}

// Only the criteria that are given are added. A title on its own asks for up to 100 hits
// (cnt=100); with no criteria the URL ends at "?".
QString titleSearchUrl(const QString& base, const QString& title, const QString& creator, const QString& publisher)
{
    QString url = base + QStringLiteral("/api/opensearch?");
    if (!title.isEmpty()) url += QStringLiteral("&title=") + encoded(title);
    if (!creator.isEmpty()) url += QStringLiteral("&creator=") + encoded(creator);
    if (!publisher.isEmpty()) url += QStringLiteral("&publisher=") + encoded(publisher);
    if (!title.isEmpty() && creator.isEmpty() && publisher.isEmpty()) url += QStringLiteral("&cnt=100");
    return url;
}

QString recordUrl(const QString& base, const QString& key)
{
    // The key comes from an answer: encoded, so that it stays one value (a
    // record identifier of the service needs no escape).
    return base + QStringLiteral("/api/oaipmh?verb=GetRecord&metadataPrefix=dcndl&identifier=oai:") + QUrl(base).host() +
           u':' + encoded(key);
}

// Record links in answers start with this prefix; recordId and parseHits cut the key out of the
// text that follows it.
QString recordPrefix(const QString& base) { return base + QStringLiteral("/books/"); }

void parseSearch(const QString& answer, TLookupRecord& rec)
{
    rec.clearWithVolume();
    // Each field is its tag's first occurrence in the whole text: with several
    // items, one the first item lacks comes from a later one.
    Cursor c(answer);
    rec.series = c.tag(QStringLiteral("<dcndl:seriesTitle>"));

    c.reset();
    const QString title = c.tag(QStringLiteral("<dc:title>"));
    // The title is split at its first colon, and leading spaces are stripped from the part after
    // it. "A: B" gives the title "A" and the subtitle "B " followed by the volume.
    const qsizetype colon = title.indexOf(u':');
    if (colon >= 0) {
        rec.title = title.left(colon);
        QString after = title.mid(colon + 1);
        while (after.startsWith(u' ')) after.remove(0, 1);
        rec.subtitle = after + u' ' + c.tag(QStringLiteral("<dcndl:volume>"));
    } else {
        rec.title = title;
        rec.subtitle = c.tag(QStringLiteral("<dcndl:volume>"));
    }

    c.reset();
    rec.titleReading = c.tag(QStringLiteral("<dcndl:titleTranscription>"));
    c.reset();
    // Each author slot takes the next dc:creator. Slots beyond the creators found get whatever tag
    // returns when nothing more matches.
    for (QString& author : rec.authors) author = c.tag(QStringLiteral("<dc:creator>"));
    c.reset();
    QStringList readings;
    // Four readings are always joined, so fewer transcriptions leave spaces at the end.
    for (int i = 0; i < 4; ++i) readings << c.tag(QStringLiteral("<dcndl:creatorTranscription>"));
    rec.authorReading = readings.join(u' ');
    c.reset();
    rec.publisher = c.tag(QStringLiteral("<dc:publisher>"));
    c.reset();
    rec.publicationDate = Text::toHalfWidth(c.tag(QStringLiteral("<dcterms:issued>")));
    c.reset();
    rec.price = Text::toHalfWidth(c.tag(QStringLiteral("<dcndl:price>")));
    c.reset();
    rec.classification = classificationOfSearch(c);
    c.reset();
    splitExtent(Text::toHalfWidth(c.tag(QStringLiteral("<dc:extent>"))).toLower(), rec.pages, rec.size, false);
}

QString recordId(const QString& answer, const QString& base)
{
    const QString prefix = recordPrefix(base);
    // Only the first record link in the answer is used; empty when the prefix or its closing
    // </link> is missing.
    const qsizetype at = answer.indexOf(prefix);
    if (at < 0) return {};
    const qsizetype from = at + prefix.size();
    const qsizetype end = answer.indexOf(QStringLiteral("</link>"), from);
    return end < 0 ? QString() : answer.mid(from, end - from);
}

void parseRecord(const QString& answer, TLookupRecord& rec)
{
    Cursor c(answer);
    // Unlike parseSearch, most fields here replace the record's value only when non-empty, so
    // details from the search answer survive a sparser record.
    if (const QString v = c.tagAfter(QStringLiteral("<dcndl:seriesTitle>"), QStringLiteral("<rdf:value>"));
        !v.isEmpty())
        rec.series = v;

    c.reset();
    // The authors are overwritten as a group of four only when the record has at least one
    // creator.
    if (const QString first = c.tag(QStringLiteral("<dc:creator>")); !first.isEmpty()) {
        rec.authors[0] = first;
        for (int i = 1; i < 4; ++i) rec.authors[i] = c.tag(QStringLiteral("<dc:creator>"));
    }

    c.reset();
    const QString anchor = QStringLiteral(" <dcterms:creator>");
    const QString reading = QStringLiteral("<dcndl:transcription>");
    if (const QString first = c.tagAfter(anchor, reading); !first.isEmpty()) {
        QStringList readings{first};
        for (int i = 1; i < 4; ++i) readings << c.tagAfter(anchor, reading);
        rec.authorReading = readings.join(u' ');
    }

    c.reset();
    if (const QString v = c.tagAfter(QStringLiteral("<dcterms:publisher>"), QStringLiteral("<foaf:name>"));
        !v.isEmpty())
        rec.publisher = v;
    c.reset();
    if (const QString v = c.tag(QStringLiteral("<dcterms:date>")); !v.isEmpty()) rec.publicationDate = v;
    rec.publicationDate = Text::toHalfWidth(rec.publicationDate);
    c.reset();
    if (const QString v = Text::toHalfWidth(c.tag(QStringLiteral("<dcndl:price>"))); !v.isEmpty()) rec.price = v;
    c.reset();
    splitExtent(Text::toHalfWidth(c.tag(QStringLiteral("<dcterms:extent>"))).toLower(), rec.pages, rec.size, true);
    rec.pages = Text::toHalfWidth(rec.pages);
    rec.size = Text::toHalfWidth(rec.size);
    c.reset();
    if (const QString v = classificationOfRecord(c); !v.isEmpty()) rec.classification = Text::toHalfWidth(v);
    // The abstract fills the subject only when nothing has set it already.
    if (rec.subject.isEmpty()) {
        c.reset();
        rec.subject = c.tag(QStringLiteral("<dcterms:abstract>"));
    }
}

QVector<Hit> parseHits(const QString& answer, const QString& base)
{
    QVector<Hit> hits;
    const QString link = QStringLiteral("<link>") + recordPrefix(base);
    const QString start = QStringLiteral("<item>");
    const QString end = endTag(start);
    // Each item is read past its end tag: items opened again and again
    // before one end tag would otherwise each copy the rest of the answer.
    for (qsizetype pos = answer.indexOf(start); pos >= 0; pos = answer.indexOf(start, pos)) {
        const qsizetype from = pos + start.size();
        const qsizetype to = answer.indexOf(end, from);
        // An item without its end tag cannot be read.
        if (to < 0) break;
        const QString item = answer.mid(from, to - from);
        // Reading stops at the first empty item or item without a title, so later items are
        // dropped.
        if (item.isEmpty() || !item.contains(QStringLiteral("<title>"))) break;
        Cursor in(item);
        Hit hit;
        // memo keeps the item's raw text.
        hit.memo = item;
        hit.title = in.between(QStringLiteral("<title>"), QStringLiteral("</title>"));
        hit.id = in.between(link, QStringLiteral("</link>"));
        hit.author = in.between(QStringLiteral("<author>"), QStringLiteral("</author>"));
        hit.publisher = in.between(QStringLiteral("<dc:publisher>"), QStringLiteral("</dc:publisher>"));
        hit.isbn = in.between(QStringLiteral("<dc:identifier xsi:type=\"dcndl:ISBN\">"), QStringLiteral("</dc:identifier>"));
        hits << hit;
        pos = to + end.size();
    }
    return hits;
}

} // namespace NdlLookup

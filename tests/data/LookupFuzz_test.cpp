// Hostile answers for every reader of the online look-ups: random bytes,
// recorded answers cut, doubled and salted with marks, and answers at the
// size limit built to make a reader copy, nest or loop. Each runs in a child
// held to a memory budget, so a runaway reader fails its case.
#include "data/LookupRecord.h"
#include "data/MarcLookup.h"
#include "data/NdlLookup.h"
#include "data/OrderedJson.h"
#include "data/RakutenLookup.h"
#include "platform/Net.h"
#include "platform/Text.h"
#include "support/ChildBudget.h"

#include <QFile>
#include <gtest/gtest.h>
#include <random>

namespace {

constexpr qint64 kBudget = 320LL * 1024 * 1024;
const QString kBase = QStringLiteral("https://ndl.example");

// Every reader over one answer, as the data module feeds them.
bool readAll(const QByteArray& bytes)
{
    const QString text = QString::fromUtf8(bytes);
    TLookupRecord rec;
    NdlLookup::parseSearch(text, rec);
    (void)NdlLookup::recordId(text, kBase);
    NdlLookup::parseRecord(Text::commaToSpace(text), rec);
    (void)NdlLookup::parseHits(text, kBase);
    RakutenLookup::parseAnswer(Text::commaToSpace(text), rec);
    if (const std::optional<QString> compact = OrderedJson::compact(bytes)) {
        (void)MarcLookup::parseSearch(*compact);
        MarcLookup::parseRecord(*compact, rec);
    }
    MarcLookup::parseRecord(text, rec);
    return true;
}

QByteArray fixture(const char* name)
{
    QFile f(QStringLiteral(QUIRA_FIXTURES "/lookup/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A recorded answer cut, doubled or salted at random places.
QByteArray mutate(QByteArray bytes, std::mt19937& rng)
{
    static const char* const marks[] = {"<item>", "</item>", "<title>", "<dc:title>", "</", "\"", "\":\"", ":",
                                        "{",      "[",       "}",       "]",          ",", "\\u", "\\", "/",
                                        "\xff",   "\xe3\x81"};
    const int edits = 1 + int(rng() % 8);
    for (int i = 0; i < edits && !bytes.isEmpty(); ++i) {
        const qsizetype at = qsizetype(rng() % quint32(bytes.size()));
        const qsizetype span = qsizetype(rng() % 64);
        switch (rng() % 3) {
        case 0: bytes.remove(at, span); break;
        case 1: bytes.insert(at, bytes.mid(at, span)); break;
        default: bytes.insert(at, marks[rng() % std::size(marks)]); break;
        }
    }
    return bytes;
}

// n bytes of a pattern repeated.
QByteArray repeated(const QByteArray& pattern, qint64 n)
{
    QByteArray out;
    out.reserve(n);
    while (out.size() + pattern.size() <= n) out += pattern;
    return out;
}

} // namespace

TEST(LookupFuzz, RecordedAnswersCutDoubledAndSalted)
{
    const char* const files[] = {"ndl_isbn_hit.xml", "ndl_record.xml",   "ndl_title_search.xml", "ndl_two_items.xml",
                                 "rakuten_hit.json", "marc_search.json", "marc_record.json",     "marc_html.html"};
    const ChildBudget::Outcome o = ChildBudget::run(kBudget, [&files] {
        std::mt19937 rng(20240501);
        for (const char* file : files) {
            const QByteArray original = fixture(file);
            if (original.isEmpty()) return false;
            for (int i = 0; i < 300; ++i) readAll(mutate(original, rng));
        }
        for (int i = 0; i < 200; ++i) {
            QByteArray noise(qsizetype(rng() % 65536), Qt::Uninitialized);
            for (char& c : noise) c = char(rng());
            readAll(noise);
        }
        return true;
    });
    EXPECT_TRUE(o.ok()) << o.text().toStdString();
}

// Answers as large as an answer may be, each built against one way of reading.
TEST(LookupFuzz, AnswersAtTheSizeLimitStayWithinTheBudget)
{
    const qint64 limit = Net::Options().maxAnswerBytes;
    const struct {
        const char* what;
        QByteArray pattern;
        QByteArray tail;
    } cases[] = {
        {"items opened again and again", "<item><title>t</title><link>https://ndl.example/books/R1</link>", "</item>"},
        {"one item per few bytes", "<item><title>t</title></item>", ""},
        {"tags never closed", "<dc:title><dc:creator><dcndl:price>", ""},
        {"a title without its end", "<dc:title>", "x"},
        {"keys without values", "\"title\":\"", ""},
        {"nested arrays", "[", ""},
        {"nested objects", "{\"a\":", ""},
        {"escapes", "\"\\u00e9\\n\\\"", ""},
        {"commas", ",", ""},
        {"authors", "/", ""},
        {"wide characters", "\xef\xbc\x91", ""},
    };
    for (const auto& c : cases) {
        const ChildBudget::Outcome o = ChildBudget::run(kBudget, [&c, limit] {
            QByteArray bytes = repeated(c.pattern, limit - c.tail.size());
            bytes += c.tail;
            return readAll(bytes);
        });
        EXPECT_TRUE(o.ok()) << c.what << ": " << o.text().toStdString();
    }
}

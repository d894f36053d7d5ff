// The shared strings part of an .xlsx file, read within its limits (how many,
// how many bytes, a cell's characters), and the rich text of a string or an
// inline cell without its phonetic runs.
#include "platform/XlsxReader.h"
#include "platform/XlsxReaderParts.h"

#include <QXmlStreamReader>

namespace Spreadsheet::xlsxread {

QString readRichText(QXmlStreamReader& xml)
{
    QString text;
    int depth = 1;
    while (depth > 0 && !xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            --depth;
        } else if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == u"rPh" || xml.name() == u"phoneticPr") {
                xml.skipCurrentElement();
            } else if (xml.name() == u"t") {
                const QString part = xml.readElementText();
                if (text.size() <= kMaxCellText) text += part;
            } else {
                ++depth;
            }
        }
    }
    return text;
}

bool readSharedStrings(QIODevice& data, SharedStrings& strings, QString& why)
{
    const auto tooMany = [&why] {
        why = QStringLiteral("共有文字列が多すぎます（上限 %1 個）。").arg(kMaxSharedStrings);
        return false;
    };
    QXmlStreamReader xml(&data);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (xml.name() == u"sst") {
            // The count the file declares refuses it before any is read.
            if (xml.attributes().value(QLatin1String("uniqueCount")).toLongLong() > kMaxSharedStrings) return tooMany();
            continue;
        }
        if (xml.name() != u"si") continue;
        if (strings.size() >= kMaxSharedStrings) return tooMany();
        const QString text = readRichText(xml);
        if (text.size() > kMaxCellText) {
            why = QStringLiteral("共有文字列の %1 番目が、1つのセルに入る文字数（%2 文字）を超えています。")
                      .arg(strings.size() + 1)
                      .arg(kMaxCellText);
            return false;
        }
        const QByteArray utf8 = text.toUtf8();
        if (strings.bytes() + utf8.size() > kMaxSharedBytes) {
            why = QStringLiteral("共有文字列が大きすぎます（上限 %1 MB）。").arg(kMaxSharedBytes / (1024 * 1024));
            return false;
        }
        strings.add(utf8);
    }
    return !xml.hasError();
}

} // namespace Spreadsheet::xlsxread

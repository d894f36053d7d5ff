// Opening an .xlsx workbook for reading: its shared strings and its sheets in
// workbook order, each with the zip part that holds it.
#include "platform/XlsxReaderParts.h"

#include <QXmlStreamReader>
#include <map>

namespace Spreadsheet::xlsxread {
namespace {

// Sheets in workbook order with the zip part that holds each.
std::vector<SheetEntry> readSheetList(Zip& zip)
{
    // Maps each relationship Id to its zip part. A Target starting with '/' is taken from the
    // package root, any other from xl/: "worksheets/sheet1.xml" becomes
    // "xl/worksheets/sheet1.xml". If the rels part is missing, fn never runs and the map stays
    // empty.
    std::map<QString, QString> targets;
    zip.parse(QStringLiteral("xl/_rels/workbook.xml.rels"), [&](QIODevice& data) {
        QXmlStreamReader xml(&data);
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"Relationship") {
                QString target = xml.attributes().value(QLatin1String("Target")).toString();
                target = target.startsWith(u'/') ? target.mid(1) : QStringLiteral("xl/") + target;
                targets[xml.attributes().value(QLatin1String("Id")).toString()] = target;
            }
        }
    });
    std::vector<SheetEntry> sheets;
    bool broken = false;
    const bool read = zip.parse(QStringLiteral("xl/workbook.xml"), [&](QIODevice& data) {
        QXmlStreamReader xml(&data);
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"sheet") continue;
            QString rid;
            for (const auto& a : xml.attributes())
                if (a.name() == u"id") rid = a.value().toString();   // r:id, whatever the prefix
            // With no matching relationship, the part is guessed from the sheet's position, so the
            // third sheet falls back to xl/worksheets/sheet3.xml.
            const auto it = targets.find(rid);
            const QString part = it != targets.end()
                ? it->second
                : QStringLiteral("xl/worksheets/sheet%1.xml").arg(sheets.size() + 1);
            sheets.push_back({xml.attributes().value(QLatin1String("name")).toString(), part});
        }
        // Any XML error here, including a document that ends early because the device stopped,
        // marks the list broken.
        broken = xml.hasError();
    });
    if (!read || broken) sheets.clear();   // a list cut short is no list
    return sheets;
}

} // namespace

bool openWorkbook(Zip& zip, const QString& fileName, SharedStrings& shared, std::vector<SheetEntry>& list,
                  QString& error)
{
    if (!zip.isOpen()) {
        error = QStringLiteral("Excel形式(.xlsx)のファイルではありません: %1").arg(fileName);
        return false;
    }
    const QString sharedName = QStringLiteral("xl/sharedStrings.xml");
    QString why;
    bool sharedRead = true;
    // A missing shared strings part leaves sharedRead true, so a workbook without one still opens;
    // zip faults from the same call are caught just below.
    zip.parse(sharedName, [&](QIODevice& data) { sharedRead = readSharedStrings(data, shared, why); });
    if (zipFault(zip, fileName, error)) return false;
    if (!sharedRead) {
        // An empty why means the reader gave no reason, so the generic damaged-part text is used.
        error = why.isEmpty() ? damagedText(fileName, sharedName)
                              : QStringLiteral("ファイル %1 を読み込めません。%2").arg(fileName, why);
        return false;
    }
    list = readSheetList(zip);
    // Checked before the empty list, so a zip fault during the sheet list is reported instead of
    // "no sheets".
    if (zipFault(zip, fileName, error)) return false;
    if (list.empty()) {
        error = QStringLiteral("シートがありません: %1").arg(fileName);
        return false;
    }
    return true;
}

} // namespace Spreadsheet::xlsxread

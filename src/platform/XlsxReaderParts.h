#pragma once
// Private to the .xlsx reader's files: the zip entries read within their byte
// limits, the messages of a refused reading, the workbook's common parts
// (shared strings, the list of sheets), a cell's value from its type and the
// byte scan of a sheet's rows.
#include "platform/SheetScan.h"
#include "platform/Worksheet.h"

#include <QFile>
#include <QIODevice>
#include <QString>
#include <exception>
#include <functional>
#include <minizip/unzip.h>
#include <new>
#include <vector>

class QXmlStreamReader;

namespace Spreadsheet::xlsxread {

// ---- the zip layer (XlsxUnzip.cpp) ------------------------------------------

// The most bytes one entry may unpack to, as setMaxEntryBytes() left it.
qint64 maxEntryBytes();

class Zip {
public:
    explicit Zip(const QString& fileName) : m_zip(unzOpen64(QFile::encodeName(fileName).constData())) {}
    ~Zip()
    {
        if (m_zip) unzClose(m_zip);
    }
    Q_DISABLE_COPY(Zip)
    bool isOpen() const { return m_zip != nullptr; }

    // Hands the entry to fn as a device that unpacks it as it is read, so
    // that no part is ever held whole; false when it is missing, damaged,
    // unpacks to more than the limit or holds a run of text without end. A
    // small file can unpack to gigabytes, so the unpacked size is counted
    // as it is read, whatever the entry declares.
    bool parse(const QString& name, const std::function<void(QIODevice&)>& fn);
    // The entry that passed the limit; empty when none did.
    QString tooLargeEntry() const { return m_tooLarge; }
    // The entry that is there but does not unpack; empty when none.
    QString damagedEntry() const { return m_damaged; }
    // The entry holding a run of text longer than any sheet's; empty when none.
    QString runTooLongEntry() const { return m_runTooLong; }

    // The entry's bytes in pieces as they are unpacked; fn returns false
    // to stop. False when the entry is missing, damaged or unpacks to more
    // than the limit, as read() counts it.
    bool stream(const QString& name, const std::function<bool(const QByteArray&)>& fn);

private:
    bool locate(const QString& name);
    bool tooLarge(const QString& name);
    bool runTooLong(const QString& name);
    bool damaged(const QString& name);
    bool streamCurrent(const std::function<bool(const QByteArray&)>& fn);
    unzFile m_zip;
    QString m_tooLarge;
    QString m_damaged;
    QString m_runTooLong;
};

// ---- the messages of a refused reading (XlsxReadFaults.cpp) -----------------

QString damagedText(const QString& fileName, const QString& entry);
QString tooLargeText(const QString& fileName, const QString& entry, qint64 limit = maxEntryBytes());
QString runTooLongText(const QString& fileName, const QString& entry);
QString sheetRefusedText(const QString& fileName, const QString& sheet, const QString& why);
QString outOfMemoryText(const QString& fileName);
QString failedText(const QString& fileName, const char* what);

// The fault of an entry the zip met, in error; false when there was none.
bool zipFault(const Zip& zip, const QString& fileName, QString& error);

// Runs a reading; a fault of its own (memory run out, any exception) is a
// refusal with its message, false like any other.
template <class Fn>
bool guarded(const QString& fileName, QString& error, Fn&& read)
{
    try {
        return read();
    } catch (const std::bad_alloc&) {
        error = outOfMemoryText(fileName);
    } catch (const std::exception& e) {
        error = failedText(fileName, e.what());
    } catch (...) {
        error = failedText(fileName, "");
    }
    return false;
}

// ---- the shared strings (XlsxSharedStrings.cpp) -----------------------------

// Text of <t> children, leaving out phonetic runs (<rPh>, the furigana
// Japanese Excel stores beside the text). Past a cell's limit no more is
// gathered: the text is refused anyway.
QString readRichText(QXmlStreamReader& xml);

// False when the XML is broken or the strings pass a limit; why says which
// limit, and is empty for broken XML.
bool readSharedStrings(QIODevice& data, SharedStrings& strings, QString& why);

// ---- the workbook's sheets (XlsxWorkbookOpen.cpp) ---------------------------

struct SheetEntry {
    QString name;
    QString part;
};

// Opens the workbook's common parts: the shared strings and the list of
// sheets. False with the message when the file is no workbook, a part is
// over the size limit or there is no sheet.
bool openWorkbook(Zip& zip, const QString& fileName, SharedStrings& shared, std::vector<SheetEntry>& list,
                  QString& error);

// ---- the cells (XlsxReader.cpp) ---------------------------------------------

// A cell's value as Worksheet keeps it, from its type and the text of its
// value; false for a cell without a value.
bool cellValue(const QString& type, const QString& raw, const std::function<QString(int)>& shared, Worksheet::Cell& cell);

// ---- the byte scan of a sheet's rows (XlsxRowScanner.cpp) -------------------

// Scans the rows of the sheet's part straight from its bytes, on threads of
// their own, handing each to fn; given counts the rows handed. The state the
// scan ended in: Stopped once fn stopped it, Refused with the message in error.
SheetScan::State scanSheetRows(const QString& fileName, const SheetEntry& sheet, const SharedStrings& shared,
                               const CellsFn& fn, qint64& given, QString& error);

} // namespace Spreadsheet::xlsxread

// The messages of an .xlsx reading refused: an entry damaged, too large or
// holding a run of text without end, a sheet past a limit, memory run out.
#include "platform/XlsxReaderParts.h"

namespace Spreadsheet::xlsxread {

// Used when an entry is there but does not unpack, and when a sheet's XML breaks without any limit
// being passed.
QString damagedText(const QString& fileName, const QString& entry)
{
    return QStringLiteral("ファイル %1 の中のデータ %2 が壊れているため、読み込めません。").arg(fileName, entry);
}

QString tooLargeText(const QString& fileName, const QString& entry, qint64 limit)
{
    // The limit is shown in whole MB, rounded down: the default 512 MiB shows 512, and a test
    // limit under 1 MiB shows 0.
    return QStringLiteral("ファイル %1 の中のデータ %2 が大きすぎるため、読み込みを中止しました（上限 %3 MB）。")
        .arg(fileName, entry)
        .arg(limit / (1024 * 1024));
}

QString runTooLongText(const QString& fileName, const QString& entry)
{
    return QStringLiteral("ファイル %1 の中のデータ %2 に区切りのない長すぎる文字列があるため、読み込めません。").arg(fileName, entry);
}

QString sheetRefusedText(const QString& fileName, const QString& sheet, const QString& why)
{
    return QStringLiteral("ファイル %1 のシート %2 を読み込めません。%3").arg(fileName, sheet, why);
}

QString outOfMemoryText(const QString& fileName)
{
    return QStringLiteral("ファイル %1 を読み込む途中でメモリが足りなくなったため、読み込みを中止しました。").arg(fileName);
}

QString failedText(const QString& fileName, const char* what)
{
    // The exception's text is decoded from the local 8-bit encoding and goes on its own line; an
    // empty what leaves that line empty.
    return QStringLiteral("ファイル %1 を読み込む途中でエラーが起きたため、読み込みを中止しました。\r\n%2")
        .arg(fileName, QString::fromLocal8Bit(what));
}

bool zipFault(const Zip& zip, const QString& fileName, QString& error)
{
    // Only one fault is written, in this order: too large, then a run without end, then damaged.
    // When the zip met none, error is left untouched.
    if (!zip.tooLargeEntry().isEmpty()) error = tooLargeText(fileName, zip.tooLargeEntry());
    else if (!zip.runTooLongEntry().isEmpty()) error = runTooLongText(fileName, zip.runTooLongEntry());
    else if (!zip.damagedEntry().isEmpty()) error = damagedText(fileName, zip.damagedEntry());
    else return false;
    return true;
}

} // namespace Spreadsheet::xlsxread

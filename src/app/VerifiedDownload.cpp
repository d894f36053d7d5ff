#include "app/VerifiedDownload.h"

#include "platform/Net.h"

#include <QCryptographicHash>
#include <QFile>
#include <filesystem>
#include <system_error>

namespace VerifiedDownload {

bool matches(const QString& fileName, const QString& sha256Hex)
{
    QString expected = sha256Hex.trimmed().toLower();
    expected.remove(u' ');
    if (expected.isEmpty()) return false;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) return false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file)) return false;
    return QString::fromLatin1(hash.result().toHex()) == expected;
}

bool fetch(const QString& url, const QString& fileName, const QString& sha256Hex, QString* tooLarge)
{
    if (url.isEmpty()) return false;
    // The file in place stays until its successor has proved itself.
    const QString part = fileName + QStringLiteral(".download");
    // A program file takes longer than a look-up's answer; a stalled
    // connection still ends at the stall limit.
    Net::Options options = Net::defaultOptions();
    options.totalTimeoutMs = qMax(options.totalTimeoutMs, 10 * 60 * 1000);
    QString why;
    if (!Net::downloadFile(url, part, &why, options)) {
        QFile::remove(part);
        if (tooLarge && why == Net::tooLargeText(options.maxDownloadBytes)) *tooLarge = why;
        return false;
    }
    std::error_code ec;
    if (matches(part, sha256Hex))
        std::filesystem::rename(QFile::encodeName(part).toStdString(), QFile::encodeName(fileName).toStdString(), ec);
    else
        ec = std::make_error_code(std::errc::invalid_argument);
    if (ec) QFile::remove(part);
    return !ec;
}

} // namespace VerifiedDownload

#include "app/VerifiedDownload.h"

#include "platform/Mylib.h"

#include <QCryptographicHash>
#include <QFile>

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

bool fetch(const QString& url, const QString& fileName, const QString& sha256Hex)
{
    if (url.isEmpty() || !DownloadFile(url, fileName)) return false;
    if (matches(fileName, sha256Hex)) return true;
    QFile::remove(fileName);
    return false;
}

} // namespace VerifiedDownload

#include "platform/AttachedFile.h"

#include "platform/Sql.h"

#include <QDir>
#include <QFileInfo>
#include <sqlite3.h>

namespace AttachedFile {

QString readOnlyUri(const QString& file)
{
    QString path = QDir::fromNativeSeparators(QFileInfo(file).absoluteFilePath());
    // Only these three end or change a URI's path; every other character,
    // blanks and kanji included, is taken as it stands.
    path.replace(u'%', QStringLiteral("%25")).replace(u'?', QStringLiteral("%3f")).replace(u'#', QStringLiteral("%23"));
    // "/home/x" and "//server/share/x" follow "file://" (an empty authority);
    // a drive path "C:/x" needs the slash of its own.
    return QStringLiteral("file://") + (path.startsWith(u'/') ? QString() : QStringLiteral("/")) + path +
           QStringLiteral("?mode=ro");
}

void attachReadOnly(QSqlDatabase db, const QString& file, const QString& schema)
{
    Sql::exec(db, QStringLiteral("ATTACH DATABASE ? AS %1").arg(Sql::quoteIdentifier(schema)), {readOnlyUri(file)});
    const QByteArray name = schema.toUtf8();
    if (sqlite3_db_readonly(Sql::handle(db), name.constData()) == 1) return;
    Sql::exec(db, QStringLiteral("DETACH DATABASE %1").arg(Sql::quoteIdentifier(schema)));
    throw Sql::Error(QStringLiteral("ファイル %1 を読み取り専用で開けませんでした。").arg(QDir::toNativeSeparators(file)));
}

} // namespace AttachedFile

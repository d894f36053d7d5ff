#include "catalogue/BulkRegistration.h"

#include "catalogue/BulkStaging.h"
#include "platform/ColumnCheck.h"
#include "platform/Sql.h"
#include "platform/Text.h"

#include <QSqlQuery>

namespace BulkRegistration {
namespace {

// The columns "本登録" copies, as named in Book and in the staging table.
const QStringList kBookColumns{
    "BOOK_ID", "tourokubi", "syomei1", "syomei2", "syomei3", "cyosya1", "cyosya2", "cyosya3", "cyosya4",
    "syuppansya", "syuppannen", "ookisa", "pageSuu", "kakaku", "seikyu", "biko", "kenmei1", "NDC_ID", "HKN_ID",
    "ZAIGEN_ID", "UKEIRE_ID", "key1", "key2", "ISBN", "yobi1_ID", "URL"};
const QStringList kStagedColumns{
    "BOOK2_ID", "tourokubi2", "syomei1", "syomei2", "syomei3", "cyosya1", "cyosya2", "cyosya3", "cyosya4",
    "syuppansya", "syuppannen", "ookisa", "pageSuu", "kakaku", "seikyu", "biko", "kenmei1", "NDC_ID", "HKN_ID2",
    "ZAIGEN_ID2", "UKEIRE_ID2", "key1", "key2", "ISBN2", "yobi1", "URL"};

// The Book values of a staged row; false with the refusal when one does not fit.
bool stagedBook(QSqlDatabase db, qint64 id, const QHash<QString, ColumnCheck::Kind>& kinds, const Caption& caption,
                QVariantList& values, QString& refusal)
{
    QSqlQuery q =
        Sql::exec(db, QStringLiteral("SELECT %1 FROM Book2 WHERE BOOK2_ID=?").arg(kStagedColumns.join(u',')), {id});
    if (!q.next()) return false;
    // Staged values were typed, read from a file or looked up: each must fit
    // its Book column before the book is made.
    values.clear();
    for (int i = 0; i < kBookColumns.size(); ++i) {
        QVariant v = q.value(i);
        try {
            ColumnCheck::check(v, kinds.value(kBookColumns[i].toLower()), kStagedColumns[i], caption(kStagedColumns[i]));
        } catch (const ColumnCheck::Refused& e) {
            refusal = e.message().section(QStringLiteral("\r\n"), 0, 0);
            return false;
        }
        values << v;
    }
    return true;
}

QList<qint64> titledRows(QSqlDatabase db)
{
    QList<qint64> ids;
    QSqlQuery q = Sql::exec(db, QStringLiteral(
        "SELECT BOOK2_ID FROM Book2 WHERE (syomei1 is not null or syomei2 is not null or syomei3 is not null) "
        "and yobi2=1 ORDER BY BOOK2_ID"));
    while (q.next()) ids << q.value(0).toLongLong();
    return ids;
}

} // namespace

Result registerTitled(QSqlDatabase db, const Caption& caption)
{
    Result r;
    // Each copy and the removal of its staged row stand or fall together.
    Sql::Transaction tx(db);
    const QList<qint64> ids = titledRows(db);
    const QHash<QString, ColumnCheck::Kind> kinds = ColumnCheck::kindsOf(db, QStringLiteral("Book"));
    QStringList marks;
    for (int i = 0; i < kBookColumns.size(); ++i) marks << QStringLiteral("?");
    const QString insert = QStringLiteral("INSERT INTO Book (%1, kashidashiF, yoyakuF, kintaiF, heikaF, tenkenF, haikiF) "
                                          "VALUES (%2, 0, 0, 0, 0, 0, 0)")
                               .arg(kBookColumns.join(u','), marks.join(u','));
    for (const qint64 id : ids) {
        QVariantList values;
        QString refusal;
        if (!stagedBook(db, id, kinds, caption, values, refusal)) {
            if (!refusal.isEmpty()) r.invalid << QString::number(id) + QStringLiteral("：") + refusal;
            continue;
        }
        // A number already in the catalogue is listed; a failure of the
        // file itself ends the registration with nothing of it stored.
        if (!Sql::storeRow(db, [&] { Sql::exec(db, insert, values); })) {
            r.registered << QString::number(id);
            continue;
        }
        Sql::exec(db, QStringLiteral("DELETE FROM Book2 WHERE BOOK2_ID=?"), {id});
    }
    tx.commit();
    return r;
}

QStringList listMessages(const Result& r)
{
    const QString twoBreaks = BulkStaging::kLineBreak + BulkStaging::kLineBreak;
    QStringList out;
    if (!r.registered.isEmpty())
        out << QStringLiteral("次の図書番号はすでに登録されていますので、登録できません。") + twoBreaks +
                   BulkStaging::numberList(r.registered);
    if (!r.invalid.isEmpty())
        out << QStringLiteral("次の図書番号のデータが不正ですので、本登録できません。データを直してください。") +
                   twoBreaks + Text::shortList(r.invalid, QStringLiteral("\n"), kListedRefusals);
    return out;
}

QString untitledFilter()
{
    return QStringLiteral("syomei1 is null and syomei2 is null and syomei3 is null and yobi2=1 ");
}

} // namespace BulkRegistration

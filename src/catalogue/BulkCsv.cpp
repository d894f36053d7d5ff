/*
 * Turns a CP932 CSV file into rows of the Book2 staging table, and gathers the numbers the
 * librarian is told about. read decodes the file and splits it with records. Then, inside one
 * transaction, it deletes the old rows, stores each record through storeRecords and stagingValue,
 * and rewrites the ISBNs in normaliseIsbns. An Sql::Error from any of these steps abandons the
 * transaction and yields an Invalid result with empty lists. listMessages turns the four lists of
 * a Result into message texts.
 */
#include "catalogue/BulkCsv.h"

#include "catalogue/BookKeys.h"
#include "catalogue/BulkStaging.h"
#include "data/Isbn.h"
#include "data/U_DM.h"
#include "platform/Files.h"
#include "platform/Sql.h"
#include "platform/Text.h"

#include <QDate>
#include <QFileInfo>
#include <QSqlQuery>

namespace BulkCsv {
namespace {

// Keeps each number once, in the order it was first met, however many records name it.
void addOnce(QStringList& list, const QString& number)
{
    if (!list.contains(number)) list << number;
}

// A staging value as its column takes it; invalid when it cannot.
QVariant stagingValue(int field, QString text, bool& refused)
{
    refused = false;
    if (text.isEmpty()) return QVariant();
    switch (field) {
    case 1: {
        text.replace(u'-', u'/');
        const QDate d = QDate::fromString(text, QStringLiteral("yyyy/M/d"));
        if (d.isValid()) return Sql::dateValue(d);
        refused = true;
        return QVariant();
    }
    case 2: return text;
    default:
        text = text.trimmed();
        refused = !BulkStaging::isNumber(text);
        return refused ? QVariant() : QVariant(text.toLongLong());
    }
}

// Stores the records after the heading as read rows.
void storeRecords(QSqlDatabase db, const QList<QStringList>& records, Result& r)
{
    // The loop starts at 1 to skip the heading. A record with fewer than seven values gets empty
    // strings for the rest, and these become nulls.
    for (int i = 1; i < records.size(); ++i) {
        const QStringList& values = records[i];
        const QString number = values.value(0);
        const bool ok = BulkStaging::isNumber(number.trimmed());
        const qint64 id = number.trimmed().toLongLong();
        // Registered numbers are checked before staged ones, so a number that is both is listed
        // only as registered.
        if (ok && BulkStaging::numberRegistered(db, id)) {
            addOnce(r.registered, number);
            continue;
        }
        if (ok && BulkStaging::numberStaged(db, id)) {
            addOnce(r.repeated, number);
            continue;
        }
        QVariantList row;
        bool wrong = false;
        for (int f = 0; f < 7; ++f) {
            bool refused = false;
            row << stagingValue(f, values.value(f), refused);
            wrong = wrong || refused;
        }
        // A refused value is stored as null and the row is still inserted; only its number goes on
        // the invalid list.
        if (wrong) addOnce(r.invalid, row.front().toString());
        // A row without number would be numbered by the table itself.
        if (row.front().isNull()) throw Sql::Error(QStringLiteral("BOOK2_ID"));
        // Exactly seven values are bound, the seventh going into yobi2.
        Sql::exec(db, QStringLiteral("INSERT INTO Book2 (BOOK2_ID, tourokubi2, ISBN2, HKN_ID2, ZAIGEN_ID2, "
                                     "UKEIRE_ID2, yobi2) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                  row);
    }
}

// The ISBNs of every read row: 978 forms only, as digits cut to the
// database's length; anything else is emptied and listed.
void normaliseIsbns(QSqlDatabase db, int isbnLength, Result& r)
{
    // Only rows whose yobi2 is null are read and rewritten here.
    QSqlQuery q = Sql::exec(db, QStringLiteral("SELECT BOOK2_ID, ISBN2 FROM Book2 WHERE yobi2 is null ORDER BY BOOK2_ID"));
    QList<QPair<qint64, QVariant>> updates;
    while (q.next()) {
        const QString isbn = q.value(1).toString();
        const QString number = q.value(0).toString();
        const QString key = isbn.startsWith(QStringLiteral("978")) ? BookKeys::digits(isbn) : QString();
        // A non-978 ISBN such as 4123456789 is listed here, and again below under addOnce with no
        // duplicate. It ends up stored as null, because its key is empty.
        if (!isbn.startsWith(QStringLiteral("978"))) addOnce(r.badIsbn, number);
        // Stored with the check digit of its own digits, whatever the file held.
        QVariant value = Isbn::stored(key, isbnLength);
        if (key.size() != 10 && key.size() != 12 && key.size() != 13) {
            addOnce(r.badIsbn, number);
            value = QVariant();
        }
        // A row is written only when its value changes. The second test also turns an empty but
        // non-null ISBN into null, which the toString comparison alone would treat as equal.
        if (value.toString() != isbn || (value.isNull() && !q.value(1).isNull()))
            updates << qMakePair(q.value(0).toLongLong(), value);
    }
    // The updates are applied only after the SELECT has been read through.
    for (const auto& [id, value] : updates)
        Sql::exec(db, QStringLiteral("UPDATE Book2 SET ISBN2=? WHERE BOOK2_ID=?"), {value, id});
}

} // namespace

QList<QStringList> records(const QString& text)
{
    QList<QStringList> records;
    QStringList values;
    QString value;
    bool quoted = false;
    auto endValue = [&] {
        // A record keeps at most 1001 values; any later ones are dropped.
        if (values.size() < 1001) values << value;
        value.clear();
    };
    for (const QChar c : text) {
        if (c == u'"') {
            // A doubled quote inside a quoted value toggles twice and adds nothing, so "a""b"
            // reads as ab.
            quoted = !quoted;
        } else if (quoted) {
            value += c;
        } else if (c == u',') {
            endValue();
        } else if (c == u'\r') {
            endValue();
            records << values;
            values.clear();
        } else if (c != u'\n') {
            value += c;
        }
    }
    return records;
}

Result read(TDM& dm, const QString& fileName)
{
    Result r;
    QByteArray bytes;
    if (!QFileInfo(fileName).isFile() || !Files::readWhole(fileName, bytes, &r.error)) {
        r.outcome = Outcome::Unreadable;
        return r;
    }
    const QList<QStringList> rows = records(Text::decodeCp932(bytes));
    // The raw bytes are released once they have been decoded.
    bytes = QByteArray();

    QSqlDatabase db = dm.mainDb();
    try {
        // The whole file is one transaction: a record that cannot be stored
        // leaves the staging table as it was, rows read before included.
        Sql::Transaction tx(db);
        // Rows whose yobi2 is 1 are not touched by this delete.
        Sql::exec(db, QStringLiteral("Delete From Book2 where yobi2<>1"));
        storeRecords(db, rows, r);
        normaliseIsbns(db, dm.IsbnLength, r);
        tx.commit();
    } catch (const Sql::Error&) {
        // Nothing of the file is stored, so nothing of it is listed either.
        r = Result();
        r.outcome = Outcome::Invalid;
    }
    return r;
}

QString invalidMessage()
{
    return QStringLiteral("データが不正です。データの確認をお願いします。\n"
                          "データの並びは次のようにしてください\n\n"
                          "図書番号（9桁以下の数字）\n受入日（例：2020/01/01）\nISBN（13桁以下の数字）\n"
                          "保管場所（数字）\n購入財源（数字）\n受入先（数字）");
}

// The messages come in a fixed order: registered, repeated, invalid, then emptied ISBNs. Each is
// left out when its list is empty.
QStringList listMessages(const Result& r)
{
    using BulkStaging::numberList;
    const QString twoBreaks = BulkStaging::kLineBreak + BulkStaging::kLineBreak;
    QStringList out;
    if (!r.registered.isEmpty())
        out << QStringLiteral("次の図書番号はすでに登録されていますので、登録できません。") + twoBreaks +
                   numberList(r.registered);
    if (!r.repeated.isEmpty())
        out << QStringLiteral("次の図書番号はすでに読込みをしているか，読込データ内に重複があります。\n"
                              "２件目以降のデータは登録できませんので，データの確認をしてください。") +
                   twoBreaks + numberList(r.repeated);
    if (!r.invalid.isEmpty())
        out << QStringLiteral("次の図書番号のデータが不正です。考えられる原因は\n"
                              "保管場所、財源財源、受入先等が文字になっている。") +
                   twoBreaks + numberList(r.invalid);
    if (!r.badIsbn.isEmpty())
        out << QStringLiteral("次の図書番号のISBNコードは正しくありませんので、空白で登録します。") + twoBreaks +
                   numberList(r.badIsbn);
    return out;
}

} // namespace BulkCsv

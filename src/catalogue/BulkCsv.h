#pragma once
// Reading a staging CSV file of the bulk registration into Book2, apart from
// its window: the file's records, their values as the columns take them, and
// the lists of numbers the librarian is told about afterwards.
#include <QList>
#include <QString>
#include <QStringList>

class TDM;

namespace BulkCsv {

// The records of a staging CSV file: quotes toggle and are dropped, a comma
// outside quotes ends a value, a CR outside quotes ends a record, line feeds
// never count. Text after the last CR is no record.
QList<QStringList> records(const QString& text);

enum class Outcome {
    Read,
    Unreadable,   // no such file, or one that cannot be read (`error` says why)
    Invalid,      // a record cannot be stored: nothing of the file was
};

struct Result {
    Outcome outcome = Outcome::Read;
    QString error;   // of an unreadable file; empty when there is no such file
    // Numbers in Book, numbers staged or repeated in the file, rows with a
    // value their column cannot take, and rows whose ISBN was emptied.
    QStringList registered, repeated, invalid, badIsbn;
};

// Replaces the rows read (not provisional) by the records of the CP932 file
// after its heading: numbers in Book or already staged are skipped, the
// ISBNs are stored as digits in the database's length with their own check
// digit (978 forms only). One transaction.
Result read(TDM& dm, const QString& fileName);

// The message of a file that could not be stored.
QString invalidMessage();
// The messages of the lists of a file read, in the order they are shown.
QStringList listMessages(const Result& result);

} // namespace BulkCsv

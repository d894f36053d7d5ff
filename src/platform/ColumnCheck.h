#pragma once
// The one check of a value against the declared type of the column it is
// written to: a date column takes a real date, an integer column digits, a
// number column a finite number (group separators dropped), a flag column
// 0/1. A value that passes comes back in its stored form; one that does not
// is refused with a message that names the field, and nothing is written.
#include "platform/Sql.h"

#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

namespace ColumnCheck {

enum class Kind { Text, Integer, Number, Date, Flag };

// Kind of a declared SQLite type ("DateTime", "INTEGER", "real", "BOOLEAN", "VARChar(20)").
Kind kindOf(const QString& declared);
// Characters a text column is declared to hold ("VARChar(20)": 20); 0 for
// a type without a width.
int widthOf(const QString& declared);
// Kinds of every column of a table by lower-case column name (PRAGMA table_info).
QHash<QString, Kind> kindsOf(QSqlDatabase db, const QString& table);

// The value as the column stores it; false when the column cannot hold it.
// Empty text in a column that is not text is no value.
bool normalise(QVariant& value, Kind kind);

// "「受入日」に日付として正しくない値 '2020/13/45' が入力されています。" and so on.
QString refusal(const QString& caption, const QVariant& value, Kind kind);

// A refused value: what the user typed stays where it was, nothing is stored.
class Refused : public Sql::Error {
public:
    Refused(const QString& field, const QString& message) : Sql::Error(message), m_field(field) {}
    QString field() const { return m_field; }
private:
    QString m_field;
};

// Normalises the value or throws Refused naming the caption (the field name when empty).
void check(QVariant& value, Kind kind, const QString& field, const QString& caption = {});

} // namespace ColumnCheck

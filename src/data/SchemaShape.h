#pragma once
// The parts of a CREATE TABLE or CREATE INDEX text that decide how the
// program's statements behave, in a form two texts can be compared in:
// whitespace, letter case outside string literals and the quoting of plain
// names do not count; everything else does (types, NOT NULL, defaults, keys,
// CHECK and UNIQUE clauses, collations, an index's columns and WHERE).
#include <QHash>
#include <QString>
#include <QStringList>

namespace SchemaShape {

// A piece of a definition: its compared form and its text as written.
struct Piece {
    QString norm;
    QString text;
};

struct Table {
    bool parsed = false;               // false: the text is no CREATE TABLE (...) this reader follows
    QHash<QString, Piece> columns;     // by lower-case name: the column's type and constraints
    QStringList order;                 // the column names as written, in order
    QList<Piece> constraints;          // table constraints (PRIMARY KEY (...), CHECK (...), ...)
    Piece tail;                        // what follows the closing parenthesis (WITHOUT ROWID, STRICT)
};

Table table(const QString& createSql);

// The compared form of a whole statement (an index's text).
QString normalised(const QString& sql);

} // namespace SchemaShape

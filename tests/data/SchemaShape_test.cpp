// The compared form of table and index texts: what decides behaviour counts,
// spelling does not.
#include "data/SchemaShape.h"

#include <gtest/gtest.h>

namespace {

// Parses a table text into its column names in declared order, a normalised text for each column,
// the table constraints and the tail after the closing parenthesis. Spelling alone must leave
// these equal, and any change of meaning must make them differ.
TEST(SchemaShape, ColumnsAndConstraintsCompareBySenseNotBySpelling)
{
    // Two columns, one table constraint (the primary key), and nothing after the closing
    // parenthesis, so the tail's normalised text is empty.
    const SchemaShape::Table ours = SchemaShape::table(QStringLiteral(
        "CREATE TABLE yoyaku (\n    Book_ID     INTEGER,\n    Name        VARChar(40),\n"
        "    PRIMARY KEY (Book_ID, yoyaku_No)\n)"));
    ASSERT_TRUE(ours.parsed);
    // The order keeps the names as they were declared, while the column map below is looked up
    // with lower-case names.
    EXPECT_EQ(ours.order, (QStringList{QStringLiteral("Book_ID"), QStringLiteral("Name")}));
    ASSERT_EQ(ours.constraints.size(), 1);
    EXPECT_TRUE(ours.tail.norm.isEmpty());

    // The same table with lower-case keywords and three styles of quoted names. It also has a
    // block comment holding a comma and parentheses, a line comment, and spaces inside the type's
    // parentheses. The comma in the comment must not split a column.
    const SchemaShape::Table respelt = SchemaShape::table(QStringLiteral(
        "create table \"yoyaku\" ( [book_id] integer /* a note, (with a comma) */, `NAME` varchar ( 40 ) -- a note\n"
        ", primary key(\"book_id\",yoyaku_no))"));
    ASSERT_TRUE(respelt.parsed);
    EXPECT_EQ(respelt.columns.value(QStringLiteral("book_id")).norm, ours.columns.value(QStringLiteral("book_id")).norm);
    EXPECT_EQ(respelt.columns.value(QStringLiteral("name")).norm, ours.columns.value(QStringLiteral("name")).norm);
    EXPECT_EQ(respelt.constraints.value(0).norm, ours.constraints.value(0).norm);

    // Each of these changes what the program's statements do.
    const struct {
        const char* sql;
        // With a column, that column's normalised text must differ. Without one, the difference
        // must show in the constraints or the tail.
        const char* column;   // the column whose definition differs, or nullptr: a constraint or the tail
    } changed[] = {
        {"CREATE TABLE yoyaku (Book_ID INTEGER, Name VARChar(41), PRIMARY KEY (Book_ID, yoyaku_No))", "name"},
        {"CREATE TABLE yoyaku (Book_ID INTEGER NOT NULL, Name VARChar(40), PRIMARY KEY (Book_ID, yoyaku_No))", "book_id"},
        {"CREATE TABLE yoyaku (Book_ID INTEGER, Name VARChar(40) COLLATE NOCASE, PRIMARY KEY (Book_ID, yoyaku_No))", "name"},
        {"CREATE TABLE yoyaku (Book_ID INTEGER, Name VARChar(40) DEFAULT 'a', PRIMARY KEY (Book_ID, yoyaku_No))", "name"},
        {"CREATE TABLE yoyaku (Book_ID INTEGER UNIQUE, Name VARChar(40), PRIMARY KEY (Book_ID, yoyaku_No))", "book_id"},
        {"CREATE TABLE yoyaku (Book_ID INTEGER, Name VARChar(40), PRIMARY KEY (Book_ID))", nullptr},
        {"CREATE TABLE yoyaku (Book_ID INTEGER, Name VARChar(40), PRIMARY KEY (Book_ID, yoyaku_No), CHECK (0))", nullptr},
        {"CREATE TABLE yoyaku (Book_ID INTEGER, Name VARChar(40), PRIMARY KEY (Book_ID, yoyaku_No)) WITHOUT ROWID", nullptr},
    };
    for (const auto& c : changed) {
        const SchemaShape::Table t = SchemaShape::table(QString::fromUtf8(c.sql));
        ASSERT_TRUE(t.parsed) << c.sql;
        if (c.column) {
            EXPECT_NE(t.columns.value(QLatin1String(c.column)).norm, ours.columns.value(QLatin1String(c.column)).norm) << c.sql;
        } else {
            // The case counts as "same" only if the constraint count, the tail and the first
            // constraint all match. CHECK (0) raises the count to 2, WITHOUT ROWID fills the tail,
            // and PRIMARY KEY (Book_ID) changes the first constraint.
            const bool same = t.constraints.size() == ours.constraints.size() && t.tail.norm == ours.tail.norm &&
                              t.constraints.value(0).norm == ours.constraints.value(0).norm;
            EXPECT_FALSE(same) << c.sql;
        }
    }
    // A literal keeps its case; a text without a column list is not followed.
    EXPECT_NE(SchemaShape::normalised(QStringLiteral("DEFAULT 'A'")), SchemaShape::normalised(QStringLiteral("DEFAULT 'a'")));
    // A table made by a query has no column list to parse, so parsed stays false.
    EXPECT_FALSE(SchemaShape::table(QStringLiteral("CREATE TABLE x AS SELECT 1")).parsed);
}

TEST(SchemaShape, IndexesCompareByTableColumnsUniquenessAndWhere)
{
    // An index's normalised text keeps its table, its columns, whether it is unique, and its WHERE
    // clause.
    const QString ours = SchemaShape::normalised(
        QStringLiteral("CREATE INDEX kashibo_open ON kashibo (henkyakuyotei) WHERE kashiFlg = '1'"));
    // A different case in the name and keywords and different line breaks and spacing give the
    // same text. The literal '1' stays as it is.
    EXPECT_EQ(SchemaShape::normalised(QStringLiteral("create index KASHIBO_OPEN on kashibo(\n  henkyakuyotei\n) where kashiflg='1'")),
              ours);
    // Each text differs in one of these: UNIQUE, no WHERE, another literal, an added column,
    // another table.
    for (const char* other : {"CREATE UNIQUE INDEX kashibo_open ON kashibo (henkyakuyotei) WHERE kashiFlg = '1'",
                              "CREATE INDEX kashibo_open ON kashibo (henkyakuyotei)",
                              "CREATE INDEX kashibo_open ON kashibo (henkyakuyotei) WHERE kashiFlg = '2'",
                              "CREATE INDEX kashibo_open ON kashibo (henkyakuyotei, BOOK_ID) WHERE kashiFlg = '1'",
                              "CREATE INDEX kashibo_open ON yoyaku (henkyakuyotei) WHERE kashiFlg = '1'"})
        EXPECT_NE(SchemaShape::normalised(QString::fromUtf8(other)), ours) << other;
}

} // namespace

#pragma once
// Rows of a statement read a slice at a time, for documents of millions of
// rows. Each slice is the statement run from just after the last row read
// (the values of its order, which make every row's place unique, compared
// as a row value) and finished before its rows are handed out: a document
// laid out between the preview's events never holds the shared file while
// the user reads, no single read holds it long, and only one slice of rows
// is in memory. The state of the file is noted before the first slice and
// looked at after each (changed()), so that a commit made in between by
// another workstation, which may move rows past or behind the point
// reached, is not missed.
#include "platform/SliceReading.h"
#include "platform/report/RowSource.h"

#include <QSqlDatabase>
#include <QVector>
#include <memory>

namespace Sql {
class Statement;
}

namespace report {

class KeyedRowSource : public RowSource {
public:
    struct Query {
        QSqlDatabase db;
        // The statement up to and including its WHERE condition, without an
        // order; every slice adds its own condition and the order of `keys`.
        QString select;
        QVariantMap params;        // named values (":PM1" ...) of every slice
        // The order: expressions whose values place every row (the last one
        // unique), and the result columns that hold those values.
        QStringList keys;
        QStringList keyFields;
        // The named value the select bounds the first key with from below
        // (key >= value): a resumed slice binds the last key there, so the
        // index starts at the last row rather than at the range's start.
        // Empty: the slice adds a bound of its own.
        QString startParam = {};
    };

    // Reads the first slice. Throws Sql::Error.
    explicit KeyedRowSource(Query query);
    ~KeyedRowSource() override;

    QStringList fieldNames() const override { return m_fields; }
    bool first() override;
    bool next() override;
    QVariant value(int field) const override;
    bool changed() const override { return m_reading.changed(); }
    bool cutShort() const override { return m_failed; }

    // The statement of a slice: the first, or one resumed after :K1, :K2 ...
    static QString sliceSql(const Query& query, bool resumed);

    // Rows of one slice after the first (tests make it small to see a
    // document read in many slices); 0 restores the default.
    static void setSliceRows(int rows);

private:
    void readSlice(bool resume);
    Sql::Statement& statement(bool resume);

    Query m_query;
    SliceReading m_reading;
    QStringList m_fields;
    QVector<int> m_keyColumns;
    std::unique_ptr<Sql::Statement> m_first, m_after;
    QVector<QVector<QVariant>> m_rows;   // the slice
    QVector<QVariant> m_lastKey;
    qsizetype m_at = 0;
    bool m_more = false;                 // rows after the slice
    bool m_failed = false;
    int m_slices = 0;
    int m_sliceRows = 0;                 // rows of a later slice, grown for unserved orders
};

} // namespace report

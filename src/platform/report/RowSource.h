#pragma once
// The rows a report prints: a forward cursor over named fields. Windows feed
// SQL results (SqlRowSource) or rows built in code (MemoryTable).
#include <QString>
#include <QStringList>
#include <QVariant>

namespace report {

class RowSource {
public:
    virtual ~RowSource() = default;
    virtual QStringList fieldNames() const = 0;
    // Moves to the first row; false when there is none.
    virtual bool first() = 0;
    // Moves to the next row; false past the last.
    virtual bool next() = 0;
    // Value of a field of the current row, by position in fieldNames().
    virtual QVariant value(int field) const = 0;
    // Number of rows, or -1 when the source cannot tell without reading them.
    virtual int rowCount() const { return -1; }
    // Reads the rows still to come (and whatever they need) into memory and
    // finishes its statements: a preview that lays out pages while it is
    // shown must not hold the shared file between the user's actions. A
    // source that finishes each read before its rows are used has nothing
    // to do.
    virtual void readAll() {}
    // A source read in several statements: whether another workstation has
    // committed between them since first(), so that the rows given may not be
    // one state of the library. first() reads again from the start.
    virtual bool changed() const { return false; }
    // Whether the rows ended because a read failed (the file locked past
    // the time-out, say) rather than after the last row: the document laid
    // out from them is not whole. first() starts a whole reading again.
    virtual bool cutShort() const { return false; }

    // Position of a field, case-insensitive; -1 when absent.
    int fieldIndex(const QString& name) const;
    QVariant value(const QString& name) const;
};

} // namespace report

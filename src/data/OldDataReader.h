#pragma once
// Reading the tables of the previous revision ("改訂6版"): one file per table,
// "<table>.dat", in a table format of its own engine. The conversion needs
// only these operations of that engine; each reader fails by throwing
// Sql::Error with a message for the user.
#include <QString>
#include <memory>

class OldTable {
public:
    virtual ~OldTable() = default;
    virtual int recordCount() = 0;
    // Moves to the next row, the first one at the first call; false after the last.
    virtual bool next() = 0;
    virtual int fieldCount() const = 0;
    // A field of the current row by position, as text.
    virtual QString fieldText(int index) const = 0;
    virtual void close() = 0;
};

class OldDatabase {
public:
    virtual ~OldDatabase() = default;
    // Opens the database given by a folder of table files.
    virtual void open(const QString& folder) = 0;
    // Brings a table file up to the engine's current table format (in place).
    virtual void upgradeTable(const QString& table) = 0;
    virtual std::unique_ptr<OldTable> openTable(const QString& table) = 0;
    virtual void close() = 0;
};

// The reader this program has: it knows the files but not their inner
// format, so opening always fails with a message saying that the old data
// cannot be read here and nothing was changed.
class UnreadableOldDatabase : public OldDatabase {
public:
    void open(const QString& folder) override;
    void upgradeTable(const QString& table) override;
    std::unique_ptr<OldTable> openTable(const QString& table) override;
    void close() override {}

    static QString message();
};

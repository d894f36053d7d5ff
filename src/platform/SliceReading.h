#pragma once
// One reading of the library made of several statements: a long document
// read in slices, each finished before the next so that nothing holds the
// shared file between them. Another workstation may commit in between and
// move rows past or behind the point reached. PRAGMA data_version changes
// exactly when another connection has committed: noted before the first
// statement and looked at after each, it tells whether they all saw one
// state of the file.
#include <QSqlDatabase>
#include <functional>
#include <memory>

namespace Sql {
class Statement;
}

class SliceReading {
public:
    explicit SliceReading(QSqlDatabase db);
    ~SliceReading();
    Q_DISABLE_COPY(SliceReading)

    // Before the first statement of a reading (again from the start).
    void begin();
    // After each statement: whether another connection has committed since
    // begin(). Once seen, it stays so until the next begin(). Throws Sql::Error.
    bool check();
    bool changed() const { return m_changed; }

    // Rows of a slice after the first for every reader in slices; tests make
    // it small to see a reading in many slices. 0: each reader's own.
    static void setSliceRows(int rows);
    static int sliceRows();
    // Tests: run between two slices of a reading (another workstation's
    // commit there). Empty: nothing.
    static void setBetweenSlices(std::function<void()> hook);
    static void betweenSlices();

private:
    qint64 version();

    QSqlDatabase m_db;
    std::unique_ptr<Sql::Statement> m_pragma;
    qint64 m_version = 0;
    bool m_changed = false;
};

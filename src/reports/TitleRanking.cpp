// The ranking of titles, counted here from the loans rather than by one
// statement: grouping ten years of loans by book and then by title in SQLite
// holds the shared file for over a second, and the lines of the borrowers of
// every title were a second read as long. The loans are read borrower after
// borrower from the index on borrower and date (it holds the book and the
// register number), the books' titles in book-number order, each in slices
// whose statements are finished before the next; the rest is memory.
#include "reports/LendingRanking.h"

#include "data/U_DM.h"
#include "platform/BusyProgress.h"
#include "platform/SqlStatement.h"
#include "platform/report/RowSource.h"

#include <QElapsedTimer>
#include <QHash>
#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <cstring>
#include <limits>

namespace Lending {
namespace {

constexpr qint64 kSliceMs = 150;   // the longest one read holds the file

// A text column's bytes; null apart from the empty text.
struct Text {
    bool null = true;
    QByteArray bytes;
};

Text textOf(sqlite3_stmt* st, int column)
{
    if (sqlite3_column_type(st, column) == SQLITE_NULL) return {};
    const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
    return {false, QByteArray(t, sqlite3_column_bytes(st, column))};
}

// SQLite's order of text under the BINARY collation: null first, then the bytes.
int compare(const Text& a, const Text& b)
{
    if (a.null || b.null) return int(b.null) - int(a.null);
    const int n = std::memcmp(a.bytes.constData(), b.bytes.constData(), size_t(qMin(a.bytes.size(), b.bytes.size())));
    if (n != 0) return n;
    return a.bytes.size() < b.bytes.size() ? -1 : (a.bytes.size() > b.bytes.size() ? 1 : 0);
}

// A key that tells null from empty.
QByteArray keyOf(const Text& t) { return t.null ? QByteArray("N") : QByteArray("T") + t.bytes; }

QVariant variantOf(const Text& t)
{
    return t.null ? QVariant(QMetaType::fromType<QString>()) : QVariant(QString::fromUtf8(t.bytes));
}

// Reads a statement in slices: each slice runs until kSliceMs have passed
// and `boundary` allows a stop before the row it is on, then is finished;
// `resume` binds where the next one starts.
void inSlices(Sql::Statement& first, Sql::Statement& after, const std::function<void(Sql::Statement&)>& bind,
              const std::function<bool(sqlite3_stmt*)>& boundary, const std::function<void(sqlite3_stmt*)>& row,
              const std::function<void(Sql::Statement&)>& resume)
{
    bool resumed = false;
    for (;;) {
        Sql::Statement& st = resumed ? after : first;
        bind(st);
        if (resumed) resume(st);
        QElapsedTimer clock;
        clock.start();
        bool more = false;
        try {
            while (st.step()) {
                if (clock.elapsed() >= kSliceMs && boundary(st.get())) {
                    more = true;
                    break;
                }
                row(st.get());
            }
        } catch (...) {
            st.reset();
            throw;
        }
        st.reset();
        if (!more) return;
        resumed = true;
    }
}

// One loan as the borrower lines need it.
struct Loan {
    qint64 book;
    qint64 id;
    int borrower;
};

constexpr int kPerLine = 5;

class TitleRows : public report::RowSource {
public:
    TitleRows(TDM& dm, const Filter& f, int minimum, bool withBorrowers) : m_withBorrowers(withBorrowers)
    {
        QVariantMap params = rankingParams(f, 0);
        params.remove(QStringLiteral(":PM5"));
        BusyProgress busy(dm.mainDb(), QStringLiteral("集計しています…"));
        readLoans(dm.mainDb(), params);
        rank(dm.mainDb(), minimum);
    }

    QStringList fieldNames() const override
    {
        return {QStringLiteral("cnt"), QStringLiteral("syomei2"), QStringLiteral("seikyu"), QStringLiteral("borrowers")};
    }
    bool first() override
    {
        m_current = 0;
        return !m_rows.isEmpty();
    }
    bool next() override
    {
        if (m_current < m_rows.size()) ++m_current;
        return m_current < m_rows.size();
    }
    int rowCount() const override { return int(m_rows.size()); }
    QVariant value(int field) const override
    {
        if (m_current < 0 || m_current >= m_rows.size() || field < 0 || field > 3) return {};
        const Row& row = m_rows.at(m_current);
        if (field == 0) return row.count;
        if (field == 1) return variantOf(row.title);
        if (field == 2) return variantOf(row.mark);
        if (!m_withBorrowers || row.titleIndex < 0) return QString();
        // Built when the report reaches the title: a cache, the rows read the same.
        return const_cast<TitleRows*>(this)->lines(row.titleIndex);
    }

private:
    struct Row {
        qint64 count = 0;
        Text title, mark;
        int titleIndex = -1;   // none for a loan without a title
    };
    struct Title {
        QVector<qint64> books;
        QString lines;
        bool gathered = false;
    };

    // Every loan of the period: its book counted and, for the lines, kept
    // with its register number and borrower.
    void readLoans(QSqlDatabase db, const QVariantMap& params)
    {
        Sql::Statement first(db, titleLoansSql());
        Sql::Statement after(db, titleLoansSql(true));
        // A slice ends between two borrowers: each is read whole.
        qint64 borrowerRow = 0;
        bool any = false;
        QVariant lastNumber;
        qint64 lastRow = 0;
        inSlices(
            first, after, [&](Sql::Statement& st) { st.bindNamedText(params); },
            [&](sqlite3_stmt* s) { return any && sqlite3_column_int64(s, 0) != borrowerRow; },
            [&](sqlite3_stmt* s) {
                const qint64 rowid = sqlite3_column_int64(s, 0);
                if (!any || rowid != borrowerRow) {
                    any = true;
                    borrowerRow = lastRow = rowid;
                    lastNumber = Sql::columnValue(s, 1);
                    if (m_withBorrowers) {
                        const Text number = textOf(s, 1), name = textOf(s, 2);
                        m_borrowers.push_back(number.bytes + ' ' + name.bytes);
                    }
                }
                if (sqlite3_column_type(s, 3) == SQLITE_NULL) {
                    ++m_withoutBook;
                    return;
                }
                const qint64 book = sqlite3_column_int64(s, 3);
                ++m_counts[book];
                if (m_withBorrowers) m_loans.push_back({book, sqlite3_column_int64(s, 4), int(m_borrowers.size() - 1)});
            },
            [&](Sql::Statement& st) {
                st.bindNamed(QStringLiteral(":K1"), lastNumber);
                st.bindNamed(QStringLiteral(":K2"), lastRow);
                // The range starts at the last borrower read.
                st.bindNamed(QStringLiteral(":PM3"), lastNumber);
            });
        if (m_withBorrowers) {
            std::sort(m_loans.begin(), m_loans.end(),
                      [](const Loan& a, const Loan& b) { return a.book != b.book ? a.book < b.book : a.id < b.id; });
        }
    }

    // The counts per title and call number, in the order of the statement
    // this replaces: count descending, then title, then call number.
    void rank(QSqlDatabase db, int minimum)
    {
        struct Group {
            Row row;
            QVector<qint64> books;
        };
        QVector<Group> groups;
        QHash<QByteArray, int> groupOf;
        auto addTo = [&](const Text& title, const Text& mark, qint64 count, std::optional<qint64> book) {
            const QByteArray key = keyOf(title) + '\0' + keyOf(mark);
            auto it = groupOf.find(key);
            if (it == groupOf.end()) {
                it = groupOf.insert(key, int(groups.size()));
                groups.push_back({{0, title, mark, -1}, {}});
            }
            groups[*it].row.count += count;
            if (book) groups[*it].books.push_back(*book);
        };
        Sql::Statement first(db, QStringLiteral("Select Book_ID , syomei2 , seikyu From Book Order By Book_ID"));
        Sql::Statement after(db, QStringLiteral("Select Book_ID , syomei2 , seikyu From Book Where Book_ID>:K1 Order By Book_ID"));
        qint64 last = std::numeric_limits<qint64>::min();
        QHash<qint64, int> unseen = m_counts;
        inSlices(
            first, after, [](Sql::Statement&) {}, [](sqlite3_stmt*) { return true; },
            [&](sqlite3_stmt* s) {
                last = sqlite3_column_int64(s, 0);
                const auto it = unseen.constFind(last);
                if (it == unseen.cend()) return;
                addTo(textOf(s, 1), textOf(s, 2), *it, last);
                unseen.erase(it);
            },
            [&](Sql::Statement& st) { st.bindNamed(QStringLiteral(":K1"), last); });
        // Loans of books no longer there, and without a book: one row of no title.
        qint64 gone = m_withoutBook;
        for (auto it = unseen.cbegin(); it != unseen.cend(); ++it) gone += *it;
        if (gone > 0) addTo({}, {}, gone, std::nullopt);
        m_counts.clear();

        // Each title's books, over all its call numbers and below the minimum too.
        QHash<QByteArray, int> titleOf;
        for (Group& g : groups) {
            if (g.row.title.null) continue;
            auto it = titleOf.find(g.row.title.bytes);
            if (it == titleOf.end()) {
                it = titleOf.insert(g.row.title.bytes, int(m_titles.size()));
                m_titles.push_back({});
            }
            g.row.titleIndex = *it;
            m_titles[*it].books += g.books;
        }
        for (const Group& g : std::as_const(groups))
            if (g.row.count >= minimum) m_rows.push_back(g.row);
        std::sort(m_rows.begin(), m_rows.end(), [](const Row& a, const Row& b) {
            if (a.count != b.count) return a.count > b.count;
            const int t = compare(a.title, b.title);
            return t != 0 ? t < 0 : compare(a.mark, b.mark) < 0;
        });
    }

    // The borrowers of a title's loans in register order, five to a line,
    // two ideographic spaces between them.
    const QString& lines(int index)
    {
        Title& t = m_titles[index];
        if (t.gathered) return t.lines;
        QVector<const Loan*> loans;
        for (qint64 book : std::as_const(t.books)) {
            auto it = std::lower_bound(m_loans.cbegin(), m_loans.cend(), book,
                                       [](const Loan& l, qint64 b) { return l.book < b; });
            for (; it != m_loans.cend() && it->book == book; ++it) loans.push_back(&*it);
        }
        std::sort(loans.begin(), loans.end(), [](const Loan* a, const Loan* b) { return a->id < b->id; });
        QByteArray text;
        int count = 0;
        for (const Loan* l : std::as_const(loans)) {
            if (count > 0) text += count % kPerLine == 0 ? QByteArrayView("\n") : QByteArrayView("\u3000\u3000");
            text += m_borrowers.at(l->borrower);
            ++count;
        }
        t.lines = QString::fromUtf8(text);
        t.gathered = true;
        return t.lines;
    }

    bool m_withBorrowers = false;
    QHash<qint64, int> m_counts;       // loans per book, until ranked
    qint64 m_withoutBook = 0;
    QList<QByteArray> m_borrowers;     // "user number name", one per borrower read
    QVector<Loan> m_loans;             // by book, then register number
    QList<Row> m_rows;
    QList<Title> m_titles;
    qsizetype m_current = -1;
};

} // namespace

std::shared_ptr<report::RowSource> titleRanking(TDM& dm, const Filter& f, int minimum, bool withBorrowers)
{
    return std::make_shared<TitleRows>(dm, f, minimum, withBorrowers);
}

} // namespace Lending

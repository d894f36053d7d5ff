// The ranking of titles, counted here from the loans rather than by one
// statement: grouping ten years of loans by book and then by title in SQLite
// holds the shared file for over a second, and the lines of the borrowers of
// every title were a second read as long. The loans are read borrower after
// borrower from the index on borrower and date (it holds the book and the
// register number), and meanwhile, on a read-only connection of their own,
// the books' titles in book-number order, each in slices whose statements
// are finished before the next; the rest is memory. The reads are one
// state of the library or are counted again: another
// workstation's commit between two slices (a pupil renumbered) would
// otherwise count loans twice or not at all.
#include "reports/LendingRanking.h"

#include "data/U_DM.h"
#include "platform/BusyProgress.h"
#include "platform/ReadAlongside.h"
#include "platform/SliceReading.h"
#include "platform/Sql.h"
#include "platform/SqlStatement.h"
#include "platform/report/RowSource.h"

#include <QElapsedTimer>
#include <QHash>
#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>
#include <cstring>
#include <limits>
#include <memory>

namespace Lending {
namespace {

constexpr qint64 kSliceMs = 150;   // the longest one read holds the file

// A text column's bytes in a buffer of them all; null apart from the empty
// text. Two hundred thousand titles are compared and grouped here: strings
// of their own and hashes of them cost more than reading the books.
struct Span {
    qsizetype at = 0;
    int size = 0;
    bool null = true;
};

Span append(QByteArray& buffer, sqlite3_stmt* st, int column)
{
    if (sqlite3_column_type(st, column) == SQLITE_NULL) return {};
    const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
    const Span span{buffer.size(), sqlite3_column_bytes(st, column), false};
    buffer.append(t, span.size);
    return span;
}

// SQLite's order of text under the BINARY collation: null first, then the bytes.
int compare(const QByteArray& buffer, const Span& a, const Span& b)
{
    if (a.null || b.null) return int(b.null) - int(a.null);
    const int n = std::memcmp(buffer.constData() + a.at, buffer.constData() + b.at, size_t(qMin(a.size, b.size)));
    if (n != 0) return n;
    return a.size < b.size ? -1 : (a.size > b.size ? 1 : 0);
}

// Reads a statement in slices: each slice runs until kSliceMs have passed
// and `boundary` allows a stop before the row it is on, then is finished;
// `resume` binds where the next one starts.
template <typename Bind, typename Boundary, typename RowFn, typename Resume>
void inSlices(Sql::Statement& first, Sql::Statement& after, Bind bind, Boundary boundary, RowFn row, Resume resume)
{
    const unsigned sliceRows = unsigned(SliceReading::sliceRows());
    bool resumed = false;
    for (;;) {
        Sql::Statement& st = resumed ? after : first;
        if (resumed) SliceReading::betweenSlices();
        bind(st);
        if (resumed) resume(st);
        QElapsedTimer clock;
        clock.start();
        bool more = false;
        bool late = false;
        unsigned rows = 0;
        try {
            while (st.step()) {
                // The clock read every few hundred rows: two million reads of it cost.
                ++rows;
                if (!late && (rows & 255) == 0) late = clock.elapsed() >= kSliceMs;
                if (sliceRows > 0 && rows > sliceRows) late = true;
                if (late && boundary(st.get())) {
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

// One loan as the borrower lines need it: its register number, its borrower
// and the loan of the same book read before it (-1: none).
struct Loan {
    qint64 id;
    int borrower;
    int before;
};

// The loans kept for the lines, in blocks that never move: two million of
// them copied at every growth of one array, then copied again to put each
// book's together, cost as long as reading them.
class LoanStore {
public:
    int add(const Loan& loan)
    {
        if (m_size % kBlock == 0) m_blocks.emplace_back(new Loan[kBlock]);
        m_blocks.back()[m_size % kBlock] = loan;
        return m_size++;
    }
    const Loan& at(int i) const { return m_blocks[size_t(i / kBlock)][i % kBlock]; }
    void clear()
    {
        m_blocks.clear();
        m_size = 0;
    }

private:
    static constexpr int kBlock = 1 << 16;
    std::vector<std::unique_ptr<Loan[]>> m_blocks;
    int m_size = 0;   // a school's register is far below two thousand million loans
};

constexpr int kPerLine = 5;

class TitleRows : public report::RowSource {
public:
    TitleRows(TDM& dm, const Filter& f, int minimum, bool withBorrowers)
        : m_db(dm.mainDb()), m_reading(m_db), m_params(rankingParams(f, 0)), m_minimum(minimum),
          m_withBorrowers(withBorrowers)
    {
        m_params.remove(QStringLiteral(":PM5"));
        count();
    }

    QStringList fieldNames() const override
    {
        return {QStringLiteral("cnt"), QStringLiteral("syomei2"), QStringLiteral("seikyu"), QStringLiteral("borrowers")};
    }
    bool first() override
    {
        // Read again from the start when the last count was not one reading.
        if (m_reading.changed()) count();
        m_current = 0;
        return !m_rows.isEmpty();
    }
    bool changed() const override { return m_reading.changed(); }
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
        // Built when the report reaches the row, and only the last text kept:
        // the lines of every row together are many times the register.
        return const_cast<TitleRows*>(this)->lines(row.titleIndex);
    }

private:
    struct Row {
        qint64 count = 0;
        Span title, mark;
        int titleIndex = -1;   // none for a loan without a title
    };
    QVariant variantOf(const Span& t) const
    {
        return t.null ? QVariant(QMetaType::fromType<QString>())
                      : QVariant(QString::fromUtf8(m_texts.constData() + t.at, t.size));
    }
    struct Title {
        QVector<int> books;            // places in m_books
        // Its loans' borrowers in register order, gathered when the report
        // first reaches the title: its rows (one per call number) lie apart
        // in the ranking, and the loans of a popular title all over the store.
        std::vector<int> borrowers;
        bool gathered = false;
    };

    // Every loan of the period counted, from nothing, as one reading: the
    // state of the file noted before the first read and looked at after the
    // last tells whether another workstation committed in between.
    void count()
    {
        BusyProgress busy(m_db, QStringLiteral("集計しています…"));
        m_dense = 0;
        m_bookIndex.clear();
        m_books.clear();
        m_withoutBook = 0;
        m_texts.clear();
        m_borrowers.clear();
        m_loans.clear();
        m_rows.clear();
        m_titles.clear();
        m_linesOf = -1;
        m_lines.clear();
        m_current = -1;
        m_reading.begin();
        // The books' titles are read and sorted on a connection of their own
        // meanwhile: the first page waits for the longer of the two only.
        Titles titles;
        ReadAlongside alongside(m_db, [&titles](QSqlDatabase own) { titles = readTitles(own); });
        readLoans(m_db, m_params);
        alongside.wait();
        rank(std::move(titles), m_minimum);
        m_reading.check();
    }

    // A book's place; a new one when `add`, else -1 for a book without loans.
    int placeOf(qint64 book, bool add)
    {
        if (book >= 0 && book < m_dense) return add || m_books[size_t(book)].count > 0 ? int(book) : -1;
        const auto it = m_bookIndex.constFind(book);
        if (it != m_bookIndex.cend()) return *it;
        if (!add) return -1;
        m_bookIndex.insert(book, int(m_books.size()));
        m_books.emplace_back();
        return int(m_books.size() - 1);
    }

    // A borrower's line text, "user number name", from the two columns from `at`.
    static QByteArray lineOf(sqlite3_stmt* st, int at)
    {
        const char* number = reinterpret_cast<const char*>(sqlite3_column_text(st, at));
        const char* name = reinterpret_cast<const char*>(sqlite3_column_text(st, at + 1));
        return QByteArray(number ? number : "") + ' ' + QByteArray(name ? name : "");
    }

    // The book a loan names, as the statement's join on the book number
    // finds it: a whole number (a real one of whole value compares equal to
    // it); a text ('abc', '', '7x') or a fraction (7.5) names no book and
    // goes with the loans of missing books, not under book 0 or 7.
    static bool bookNumber(sqlite3_stmt* st, int column, qint64& book)
    {
        switch (sqlite3_column_type(st, column)) {
        case SQLITE_INTEGER:
            book = sqlite3_column_int64(st, column);
            return true;
        case SQLITE_FLOAT: {
            const double d = sqlite3_column_double(st, column);
            if (!(d >= -9.2e18 && d <= 9.2e18) || d != double(qint64(d))) return false;
            book = qint64(d);
            return true;
        }
        default:
            return false;
        }
    }

    // Every loan of the period: its book counted and, for the lines, kept
    // with its register number and borrower, linked to its book's loan before.
    void readLoans(QSqlDatabase db, const QVariantMap& params)
    {
        // The lines' borrowers by row: a few ten thousand, in one short read.
        QHash<qint64, QByteArray> names;
        if (m_withBorrowers) {
            Sql::Statement st(db, rangeBorrowersSql());
            st.bindNamedText(params);
            try {
                while (st.step()) names.insert(sqlite3_column_int64(st.get(), 0), lineOf(st.get(), 1));
            } catch (...) {
                st.reset();
                throw;
            }
            st.reset();
        }
        // One borrower by row: the user number a slice resumes after, and the
        // line of one numbered into the range since the names were read.
        Sql::Statement byRow(db, QStringLiteral("Select seito_No , name From name Where rowid = ?"));
        const auto lookUp = [&byRow](qint64 row, auto use) {
            byRow.bindInt64(0, row);
            if (byRow.step()) use(byRow.get());
            byRow.reset();
        };
        // Book numbers up to a few million are their own places: a hash
        // lookup for each of two million loans costs more than the read, and
        // a look-up of the place in an array of them a tenth of it.
        constexpr qint64 kDenseBooks = 4 << 20;
        const qint64 highest = Sql::scalar(db, QStringLiteral("Select Max(Book_ID) From Book")).toLongLong();
        if (highest >= 0 && highest < kDenseBooks) m_dense = highest + 1;
        m_books.assign(size_t(m_dense), {});
        Sql::Statement first(db, titleLoansSql());
        Sql::Statement after(db, titleLoansSql(true));
        // A slice ends between two borrowers: each is read whole.
        qint64 borrowerRow = 0;
        bool any = false;
        QVariant lastNumber;
        inSlices(
            first, after, [&](Sql::Statement& st) { st.bindNamedText(params); },
            [&](sqlite3_stmt* s) {
                if (!any || sqlite3_column_int64(s, 0) == borrowerRow) return false;
                // Read while the slice's statement is still open: the number
                // it ordered the borrower by, whatever was committed since.
                lastNumber = QVariant();
                lookUp(borrowerRow, [&](sqlite3_stmt* b) { lastNumber = Sql::columnValue(b, 0); });
                return true;
            },
            [&](sqlite3_stmt* s) {
                const qint64 rowid = sqlite3_column_int64(s, 0);
                if (!any || rowid != borrowerRow) {
                    any = true;
                    borrowerRow = rowid;
                    if (m_withBorrowers) {
                        auto it = names.constFind(rowid);
                        if (it == names.cend())
                            lookUp(rowid, [&](sqlite3_stmt* b) { it = names.insert(rowid, lineOf(b, 0)); });
                        m_borrowers.push_back(it == names.cend() ? QByteArray(" ") : *it);
                    }
                }
                qint64 book = 0;
                if (!bookNumber(s, 1, book)) {
                    ++m_withoutBook;
                    return;
                }
                BookLoans& b = m_books[size_t(placeOf(book, true))];
                ++b.count;
                if (m_withBorrowers) b.last = m_loans.add({sqlite3_column_int64(s, 2), int(m_borrowers.size() - 1), b.last});
            },
            [&](Sql::Statement& st) {
                st.bindNamed(QStringLiteral(":K1"), lastNumber);
                st.bindNamed(QStringLiteral(":K2"), borrowerRow);
                // The range starts at the last borrower read.
                st.bindNamed(QStringLiteral(":PM3"), lastNumber);
            });
    }

    // Every book's title and call number, sorted by them.
    struct Titles {
        struct Entry {
            qint64 book;
            Span title, mark;
        };
        QByteArray texts;
        std::vector<Entry> books;
    };

    // Runs on a connection of its own, in another thread: touches nothing
    // of the ranking.
    static Titles readTitles(QSqlDatabase db)
    {
        Titles t;
        Sql::Statement first(db, QStringLiteral("Select Book_ID , syomei2 , seikyu From Book Order By Book_ID"));
        Sql::Statement after(db, QStringLiteral("Select Book_ID , syomei2 , seikyu From Book Where Book_ID>:K1 Order By Book_ID"));
        qint64 last = std::numeric_limits<qint64>::min();
        inSlices(
            first, after, [](Sql::Statement&) {}, [](sqlite3_stmt*) { return true; },
            [&](sqlite3_stmt* s) {
                last = sqlite3_column_int64(s, 0);
                const Span title = append(t.texts, s, 1);
                t.books.push_back({last, title, append(t.texts, s, 2)});
            },
            [&](Sql::Statement& st) { st.bindNamed(QStringLiteral(":K1"), last); });
        std::sort(t.books.begin(), t.books.end(), [&t](const Titles::Entry& a, const Titles::Entry& b) {
            const int c = compare(t.texts, a.title, b.title);
            return c != 0 ? c < 0 : compare(t.texts, a.mark, b.mark) < 0;
        });
        return t;
    }

    // The counts per title and call number, in the order of the statement
    // this replaces: count descending, then title, then call number. The
    // books with loans in title and call-number order, each run of equal
    // ones is a row.
    void rank(Titles&& titles, int minimum)
    {
        struct Book {
            Span title, mark;
            int place;
        };
        m_texts = std::move(titles.texts);
        QVector<Book> books;
        books.reserve(qsizetype(m_books.size()));
        QVector<bool> seen(qsizetype(m_books.size()), false);
        for (const Titles::Entry& e : titles.books) {
            const int place = placeOf(e.book, false);
            if (place < 0 || seen[place]) continue;
            seen[place] = true;
            books.push_back({e.title, e.mark, place});
        }
        titles.books = {};
        m_bookIndex.clear();
        m_dense = 0;
        // Loans of books no longer there, and without a book: one row of no title.
        qint64 gone = m_withoutBook;
        for (qsizetype i = 0; i < seen.size(); ++i)
            if (!seen[i]) gone += m_books[size_t(i)].count;
        // Every run of one title and call number is a row, the books of no
        // title and no call number joining the missing ones; every run of one
        // title gathers the books of the title's lines, call numbers below
        // the minimum included.
        QList<Row> rows;
        Span lastTitle;
        for (qsizetype i = 0; i < books.size();) {
            const Book& head = books[i];
            Row row{0, head.title, head.mark, -1};
            if (!head.title.null) {
                if (lastTitle.null || compare(m_texts, lastTitle, head.title) != 0) m_titles.push_back({});
                lastTitle = head.title;
                row.titleIndex = int(m_titles.size() - 1);
            }
            qsizetype j = i;
            for (; j < books.size() && compare(m_texts, books[j].title, head.title) == 0
                   && compare(m_texts, books[j].mark, head.mark) == 0;
                 ++j) {
                row.count += m_books[size_t(books[j].place)].count;
                if (row.titleIndex >= 0) m_titles[row.titleIndex].books.push_back(books[j].place);
            }
            if (head.title.null && head.mark.null) {
                row.count += gone;
                gone = 0;
            }
            rows.push_back(row);
            i = j;
        }
        // Null sorts first: the missing books' row leads its equals.
        if (gone > 0) rows.prepend({gone, {}, {}, -1});
        for (const Row& r : std::as_const(rows))
            if (r.count >= minimum) m_rows.push_back(r);
        // Runs come in title and call-number order: only the counts to sort.
        std::stable_sort(m_rows.begin(), m_rows.end(), [](const Row& a, const Row& b) { return a.count > b.count; });
    }

    void gather(Title& t)
    {
        // Copied out of the store before the sort, which then stays in the
        // processor's cache.
        std::vector<Loan> loans;
        for (int book : std::as_const(t.books))
            for (int i = m_books[size_t(book)].last; i >= 0; i = m_loans.at(i).before) loans.push_back(m_loans.at(i));
        std::sort(loans.begin(), loans.end(), [](const Loan& a, const Loan& b) { return a.id < b.id; });
        t.borrowers.reserve(loans.size());
        for (const Loan& l : loans) t.borrowers.push_back(l.borrower);
        t.gathered = true;
    }

    // The borrowers of a title's loans in register order, five to a line,
    // two ideographic spaces between them.
    const QString& lines(int index)
    {
        if (index == m_linesOf) return m_lines;
        Title& t = m_titles[index];
        if (!t.gathered) gather(t);
        QByteArray text;
        int count = 0;
        for (int borrower : t.borrowers) {
            if (count > 0) text += count % kPerLine == 0 ? QByteArrayView("\n") : QByteArrayView("\u3000\u3000");
            text += m_borrowers.at(borrower);
            ++count;
        }
        m_lines = QString::fromUtf8(text);
        m_linesOf = index;
        return m_lines;
    }

    QSqlDatabase m_db;
    SliceReading m_reading;
    QVariantMap m_params;
    int m_minimum = 1;
    bool m_withBorrowers = false;
    // Book number -> its place in m_books, until ranked: the number itself
    // below m_dense, else by a hash (places from m_dense on).
    qint64 m_dense = 0;
    QHash<qint64, int> m_bookIndex;
    struct BookLoans {
        qint64 count = 0;              // its loans
        int last = -1;                 // the last of them in m_loans
    };
    std::vector<BookLoans> m_books;    // by place
    qint64 m_withoutBook = 0;
    QByteArray m_texts;                // the titles and call numbers, back to back
    QList<QByteArray> m_borrowers;     // "user number name", one per borrower read
    LoanStore m_loans;                 // each book's linked from its last
    QList<Row> m_rows;
    QList<Title> m_titles;
    int m_linesOf = -1;                // the title whose lines m_lines holds
    QString m_lines;
    qsizetype m_current = -1;
};

} // namespace

std::shared_ptr<report::RowSource> titleRanking(TDM& dm, const Filter& f, int minimum, bool withBorrowers)
{
    return std::make_shared<TitleRows>(dm, f, minimum, withBorrowers);
}

} // namespace Lending

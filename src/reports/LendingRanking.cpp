#include "reports/LendingRanking.h"

#include "data/U_DM.h"
#include "platform/BusyProgress.h"
#include "platform/Dialogs.h"
#include "platform/Sql.h"
#include "platform/SqlStatement.h"
#include "platform/report/MemoryTable.h"
#include "platform/report/Report.h"
#include "reports/StatsCommon.h"

#include <QByteArray>
#include <QSqlError>
#include <sqlite3.h>

#include <algorithm>

namespace Lending {

namespace {

// The borrowers in the range are read first, through the user-number index,
// then their loans of the period through the index on borrower and date,
// which also holds the book: a range of the index per borrower and no read of
// the register's rows. Cross Join fixes that order, so the plan holds
// whatever ANALYZE learns.
const QString kLoans = QStringLiteral(" from name Cross Join kashibo On kashibo.name_ID = name.name_ID");
const QString kWhere = QStringLiteral(" where kashidashibi>=:PM1 and kashidashibi<:PM2"
                                      " and Seito_NO>=:PM3 and Seito_NO<=:PM4");

// A read transaction: all statements of a ranking see the same register,
// and it never stays open when a statement fails.
class ReadTransaction {
public:
    explicit ReadTransaction(QSqlDatabase db) : m_db(db)
    {
        if (!m_db.transaction()) throw Sql::Error(m_db.lastError().text());
    }
    ~ReadTransaction()
    {
        if (m_open) m_db.rollback();
    }
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;
    void commit()
    {
        m_open = false;
        if (!m_db.commit()) throw Sql::Error(m_db.lastError().text());
    }

private:
    QSqlDatabase m_db;
    bool m_open = true;
};

constexpr int kPerLine = 5;

// The borrower lines of one title, joined as they come: five to a line,
// two ideographic spaces between them.
struct Lines {
    QByteArray text;
    int count = 0;
    void add(QByteArrayView borrower)
    {
        if (count > 0) text += count % kPerLine == 0 ? QByteArrayView("\n") : QByteArrayView("\u3000\u3000");
        text += borrower;
        ++count;
    }
};

QByteArrayView textOrEmpty(sqlite3_stmt* st, int column)
{
    const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
    return t ? QByteArrayView(t, sqlite3_column_bytes(st, column)) : QByteArrayView("");
}

// A borrower as the lines show one: user number, a space, the name.
QByteArray borrowerText(sqlite3_stmt* st, int number, int name)
{
    return textOrEmpty(st, number).toByteArray() + ' ' + textOrEmpty(st, name).toByteArray();
}

// Titles gathered one by one (the first pages) before the rest is read in
// one pass over the period.
constexpr int kSingly = 32;

// The title ranking with the borrower lines of each title. A title's lines
// are gathered when the report first reaches one of its rows: the first page
// needs one or two titles, while all of them are ten years of loans. The
// ranking has the books of every title, so the first titles' loans are read
// through the book index and the rest in one pass through the borrower
// index, never with a book lookup per loan. The read transaction stays open
// until every title is gathered, so the lines agree with the counts.
class TitleRows : public report::RowSource {
public:
    TitleRows(TDM& dm, const Filter& f, int minimum)
        : m_db(dm.mainDb()),
          m_tx(std::make_unique<ReadTransaction>(dm.mainDb())),
          m_params(rankingParams(f, 0))
    {
        m_params.remove(QStringLiteral(":PM5"));
        readRanking(f, minimum);
        if (m_pending == 0) m_tx->commit();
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
    // The titles' lines are gathered at once, and the read transaction ends.
    void readAll() override
    {
        if (m_pending == 0 || m_failed) return;
        try {
            gatherRest();
            m_tx->commit();
        } catch (const Sql::Error& e) {
            m_failed = true;
            m_tx.reset();
            Dialogs::error(e.message());
        }
    }
    QVariant value(int field) const override
    {
        if (m_current < 0 || m_current >= m_rows.size() || field < 0 || field > 3) return {};
        const Row& row = m_rows.at(m_current);
        if (field < 3) return row.values[field];
        if (row.title < 0) return QString();
        // Gathering fills a cache: the rows read the same either way.
        return const_cast<TitleRows*>(this)->lines(row.title);
    }

private:
    struct Row {
        QVariant values[3];
        int title = -1;   // none for a loan without a title
    };
    struct Title {
        QByteArray books;   // the JSON array of its book numbers
        QString lines;
        bool wanted = false;   // on a row that is shown
        bool gathered = false;
    };

    // Every group of the period is read, also those under the minimum: their
    // books lend borrowers to the title's lines on the rows that are shown.
    // On the SQLite handle: a hundred thousand groups through QtSql cost a
    // quarter of the statement.
    void readRanking(const Filter& f, int minimum)
    {
        Sql::Statement st(m_db, titleRankingSql(true));
        QVariantMap params = rankingParams(f, 0);
        params.remove(QStringLiteral(":PM5"));
        st.bindNamedText(params);
        st.bindNamed(QStringLiteral(":PM5"), qMin(minimum, 1));
        BusyProgress busy(m_db, QStringLiteral("集計しています…"));
        QHash<QString, int> byTitle;
        while (st.step()) {
            Row row{{st.value(0), st.value(1), st.value(2)}, -1};
            if (!row.values[1].isNull()) {
                const QString title = row.values[1].toString();
                auto it = byTitle.find(title);
                if (it == byTitle.end()) {
                    it = byTitle.insert(title, int(m_titles.size()));
                    m_titles.push_back({});
                }
                row.title = *it;
                QByteArray& books = m_titles[row.title].books;
                books += books.isEmpty() ? '[' : ',';
                books += textOrEmpty(st.get(), 3);
            }
            if (row.values[0].toLongLong() < minimum) continue;
            if (row.title >= 0 && !m_titles[row.title].wanted) {
                m_titles[row.title].wanted = true;
                ++m_pending;
            }
            m_rows.push_back(row);
        }
        for (Title& t : m_titles) t.books += ']';
    }

    const QString& lines(int title)
    {
        Title& t = m_titles[title];
        if (t.gathered || m_failed) return t.lines;
        try {
            if (m_singly < kSingly) {
                ++m_singly;
                gatherOne(t);
            } else {
                gatherRest();
            }
            if (m_pending == 0) m_tx->commit();
        } catch (const Sql::Error& e) {
            // The layout goes on without the lines; the failure is told once.
            m_failed = true;
            m_tx.reset();
            Dialogs::error(e.message());
        }
        return t.lines;
    }

    void done(Title& t, const Lines& out)
    {
        t.lines = QString::fromUtf8(out.text);
        t.gathered = true;
        --m_pending;
    }

    void gatherOne(Title& t)
    {
        if (!m_one) m_one = std::make_unique<Sql::Statement>(m_db, titleBorrowersSql());
        m_params.insert(QStringLiteral(":BOOKS"), QString::fromUtf8(t.books));
        m_one->reset();
        m_one->bindNamedText(m_params);
        Lines out;
        while (m_one->step()) out.add(borrowerText(m_one->get(), 0, 1));
        done(t, out);
    }

    // Every loan of the period once, put to its title by its book, then each
    // title's loans in register order.
    void gatherRest()
    {
        struct Loan {
            qint64 id;
            int borrower;
        };
        QHash<qint64, int> bookTitle;
        for (qsizetype i = 0; i < m_titles.size(); ++i)
            if (m_titles[i].wanted && !m_titles[i].gathered)
                for (const QByteArray& book : m_titles[i].books.mid(1, m_titles[i].books.size() - 2).split(','))
                    bookTitle.insert(book.toLongLong(), int(i));
        QList<QList<Loan>> loans(m_titles.size());
        QList<QByteArray> borrowers;
        Sql::Statement st(m_db, titleLoansSql());
        st.bindNamedText(m_params);
        sqlite3_stmt* s = st.get();
        while (st.step()) {
            if (sqlite3_column_type(s, 0) == SQLITE_NULL) continue;
            const auto it = bookTitle.constFind(sqlite3_column_int64(s, 0));
            if (it == bookTitle.cend()) continue;
            // A borrower's loans come together: one text for each run of them.
            QByteArray borrower = borrowerText(s, 2, 3);
            if (borrowers.isEmpty() || borrowers.last() != borrower) borrowers.push_back(std::move(borrower));
            loans[*it].push_back({sqlite3_column_int64(s, 1), int(borrowers.size() - 1)});
        }
        for (qsizetype i = 0; i < m_titles.size(); ++i) {
            Title& t = m_titles[i];
            if (!t.wanted || t.gathered) continue;
            std::sort(loans[i].begin(), loans[i].end(), [](const Loan& a, const Loan& b) { return a.id < b.id; });
            Lines out;
            for (const Loan& l : std::as_const(loans[i])) out.add(borrowers.at(l.borrower));
            done(t, out);
        }
    }

    QSqlDatabase m_db;
    std::unique_ptr<ReadTransaction> m_tx;
    std::unique_ptr<Sql::Statement> m_one;
    QVariantMap m_params;
    QList<Row> m_rows;
    QList<Title> m_titles;
    qsizetype m_pending = 0;
    qsizetype m_current = -1;
    int m_singly = 0;
    bool m_failed = false;
};

constexpr double kWidth = 171;

void page(report::Report& r, const QString& title)
{
    r.page(report::A4).margins(20, 10, 19, 5).setTitle(title);
}

void titleBand(report::Band& band, double width, const QString& title)
{
    band.text(0, 0, width, 8, title).name(QStringLiteral("memo_title")).size(14).bold().center();
    band.text(0, 10, width / 2, 5, QStringLiteral("[meisyou]")).size(10);
    band.text(width / 2, 10, width / 2, 5, QString()).name(QStringLiteral("memo_Hani")).size(9).right();
    band.text(width / 2, 15, width / 2, 5, QString()).name(QStringLiteral("memo_Hani2")).size(9).right();
}

QString dayText(const report::Record& rec, const QString& field)
{
    const QDate d = Sql::toDate(rec.value(field));
    return d.isValid() ? d.toString(QStringLiteral("yyyy/MM/dd")) : QString();
}

} // namespace

QString titleRankingSql(bool books)
{
    // The loans are counted per book first (a sort of numbers, not of the
    // titles of every loan), then the books' counts per title and call
    // number. Ties keep the order of the groups. The minimum is bound, not
    // pasted: the count box holds a number only.
    return QStringLiteral("Select Sum(c) cnt , syomei2 , seikyu")
        + (books ? QStringLiteral(" , group_concat(k.book_ID) books") : QString())
        + QStringLiteral(" from (Select kashibo.book_ID , Count(*) c") + kLoans + kWhere
        + QStringLiteral(" Group By kashibo.book_ID) k Left join book On k.book_ID = book.book_ID"
                         " Group By Syomei2, seikyu having Sum(c) >= :PM5 Order By Sum(c) Desc, Syomei2, seikyu");
}

QString titleBorrowersSql()
{
    // The loans of one title's books (:BOOKS, a JSON array), in register
    // order. The books lead (Cross Join), so a title's few hundred loans come
    // through the book index, and the date is compared unindexed (+): never a
    // walk through the period's loans, whatever ANALYZE learns.
    return QStringLiteral("Select Name.seito_No , Name.name From json_each(:BOOKS) b"
                          " Cross Join kashibo On kashibo.book_ID = b.value"
                          " Cross Join name On kashibo.name_ID = name.name_ID"
                          " where +kashidashibi>=:PM1 and +kashidashibi<:PM2 and Seito_NO>=:PM3 and Seito_NO<=:PM4"
                          " Order By kashibo.AutoID");
}

QString titleLoansSql()
{
    // Everything comes from the borrower index (the register number is its
    // row number): no read of the register's rows.
    return QStringLiteral("Select kashibo.book_ID , kashibo.AutoID , Name.seito_No , Name.name") + kLoans + kWhere;
}

QString borrowerRankingSql()
{
    // Each borrower's loans are counted in its range of the borrower index,
    // with no sort of the loans. Materialized, so the count runs once per
    // borrower. A borrower without loans in the period is no row; ties keep
    // the order of the borrower numbers. No book column is printed: the
    // book table is not read.
    return QStringLiteral(
        "With c As Materialized (Select (Select Count(*) From kashibo Where kashibo.name_ID = name.name_ID"
        " and kashidashibi>=:PM1 and kashidashibi<:PM2) cnt , name.NAME_ID , name.seito_No , name.NAME"
        " From name Where Seito_NO>=:PM3 and Seito_NO<=:PM4)"
        " Select cnt , NAME_ID , seito_No , NAME From c Where cnt > 0 and cnt >= :PM5 Order By cnt Desc, NAME_ID");
}

QString personalRecordSql()
{
    // Borrowers in number order, each one's loans by date from the borrower
    // index: only the loans of one number are sorted at a time, so the first
    // pages come before the last loan is read. Loans of one day stay in
    // register order.
    return QStringLiteral(
        "Select Name.name_ID, Name.Seito_No, Name.name, kashidashibi, syomei2 , seikyu from Name Cross Join kashibo On "
        "kashibo.name_ID=Name.Name_ID  Left Join Book On kashibo.Book_ID=Book.Book_ID  where Seito_No>=:PM1 and "
        "Seito_No<=:PM2 and kashidashibi>=:PM3 and kashidashibi<:PM4  Order By Seito_No, kashidashibi, kashibo.AutoID");
}

namespace {
// An empty edit gives a null text, which would bind as NULL and match
// nothing; the range compares it as the empty text.
QString bound(const QString& text) { return text.isNull() ? QStringLiteral("") : text; }
} // namespace

QVariantMap rankingParams(const Filter& f, int minimum)
{
    return {{QStringLiteral(":PM1"), Sql::dateValue(f.from)}, {QStringLiteral(":PM2"), Sql::dayAfter(f.to)},
            {QStringLiteral(":PM3"), bound(f.userFrom)},   {QStringLiteral(":PM4"), bound(f.userTo)},
            {QStringLiteral(":PM5"), minimum}};
}

QVariantMap personalParams(const Filter& f)
{
    return {{QStringLiteral(":PM1"), bound(f.userFrom)}, {QStringLiteral(":PM2"), bound(f.userTo)},
            {QStringLiteral(":PM3"), Sql::dateValue(f.from)}, {QStringLiteral(":PM4"), Sql::dayAfter(f.to)}};
}

std::shared_ptr<report::RowSource> titleRanking(TDM& dm, const Filter& f, int minimum, bool withBorrowers)
{
    if (withBorrowers) return std::make_shared<TitleRows>(dm, f, minimum);
    auto table = std::make_shared<report::MemoryTable>(
        QStringList{QStringLiteral("cnt"), QStringLiteral("syomei2"), QStringLiteral("seikyu"), QStringLiteral("borrowers")});
    QSqlQuery q = Stats::open(dm, titleRankingSql(), rankingParams(f, minimum));
    while (q.next()) table->append({q.value(0), q.value(1), q.value(2), QString()});
    return table;
}

void buildTitleReport(report::Report& r, bool withBorrowers)
{
    page(r, QStringLiteral("貸出図書ランキング"));
    titleBand(r.band(report::Band::ReportTitle, 22), kWidth, QString());
    auto& head = r.band(report::Band::ColumnHeader, 7).everyPage();
    head.text(0, 0, 18, 7, QStringLiteral("貸出数")).size(9).frame().center().middle();
    head.text(18, 0, 35, 7, QStringLiteral("請求記号")).size(9).frame().center().middle();
    head.text(53, 0, kWidth - 53, 7, QStringLiteral("書　　名")).size(9).frame().center().middle();
    auto& row = r.band(report::Band::MasterData, 6).stretch();
    row.text(0, 0, 16, 6, QStringLiteral("[cnt]")).size(9).right();
    row.text(18, 0, 35, 6, QStringLiteral("[seikyu]")).size(9);
    row.text(53, 0, kWidth - 53, 6, QStringLiteral(" [syomei2]")).size(9);
    if (withBorrowers) row.text(10, 6, kWidth - 10, 5, QStringLiteral("[borrowers]")).size(8);
    r.band(report::Band::PageFooter, 2).line(0, 0, kWidth, 0);
}

void buildBorrowerReport(report::Report& r)
{
    constexpr double column = 57;
    page(r, QStringLiteral("生徒貸出ランキング表"));
    r.columns(3, column);
    titleBand(r.band(report::Band::ReportTitle, 22), kWidth, QStringLiteral("生徒貸出ランキング表"));
    // The header band spans the page: one pair of headings over each column.
    auto& head = r.band(report::Band::ColumnHeader, 7).everyPage();
    for (int c = 0; c < 3; ++c) {
        head.text(c * column, 0, 14, 7, QStringLiteral("貸出数")).size(9).frame().center().middle();
        head.text(c * column + 14, 0, column - 16, 7, QStringLiteral("氏　　　名")).size(9).frame().center().middle();
    }
    auto& row = r.band(report::Band::MasterData, 5);
    row.text(0, 0, 12, 5, QStringLiteral("[cnt]")).size(9).right();
    row.text(14, 0, column - 16, 5, QStringLiteral("[Seito_No]　[name]")).size(9).wrap(false);
}

void buildPersonalReport(report::Report& r)
{
    page(r, QStringLiteral("図書貸出記録"));
    auto& head = r.groupHeader(QStringLiteral("Seito_No"), 37).startNewPage();
    head.text(0, 0, kWidth, 8, QStringLiteral("図 書 貸 出 記 録")).size(14).bold().center();
    head.text(0, 10, kWidth / 2, 5, QString()).name(QStringLiteral("memo_hani")).size(9);
    head.text(kWidth / 2, 10, kWidth / 2, 5, QStringLiteral("[meisyou]")).size(10).right();
    head.text(0, 17, kWidth / 2, 6, QStringLiteral("[Seito_No]　[name]")).size(12);
    head.text(kWidth / 2, 17, kWidth / 2, 5, QString()).name(QStringLiteral("memo_Hani2")).size(9).right();
    head.text(0, 30, 25, 7, QStringLiteral("借　出　日")).size(9).frame().center().middle();
    head.text(25, 30, 35, 7, QStringLiteral("請求記号")).size(9).frame().center().middle();
    head.text(60, 30, kWidth - 60, 7, QStringLiteral("図　　　　書")).size(9).frame().center().middle();
    auto& row = r.band(report::Band::MasterData, 6);
    row.text(0, 0, 25, 6, [](const report::Record& rec) { return dayText(rec, QStringLiteral("kashidashibi")); })
        .size(9).center();
    row.text(25, 0, 35, 6, QStringLiteral("[seikyu]")).size(9);
    row.text(60, 0, kWidth - 60, 6, QStringLiteral("[syomei2]")).size(9).wrap(false);
    auto& foot = r.groupFooter(QStringLiteral("Seito_No"), 8);
    foot.line(0, 0.5, kWidth, 0.5);
    foot.text(100, 1, 30, 6, QStringLiteral("図書数")).size(10).right();
    foot.text(130, 1, 20, 6, QStringLiteral("[COUNT]")).size(10).right();
}

} // namespace Lending

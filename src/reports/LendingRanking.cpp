#include "reports/LendingRanking.h"

#include "data/U_DM.h"
#include "platform/BusyProgress.h"
#include "platform/Sql.h"
#include "platform/SqlStatement.h"
#include "platform/report/MemoryTable.h"
#include "platform/report/Report.h"
#include "reports/StatsCommon.h"

#include <QByteArray>
#include <QSqlError>
#include <sqlite3.h>

namespace Lending {

namespace {

// The loans of the period are read first, through the date index, then
// their borrowers: the user-number range needs a borrower anyway, so the
// order can be fixed (Cross Join) and the plan holds whatever ANALYZE learns.
const QString kJoins = QStringLiteral(" Cross Join name On kashibo.name_ID = name.name_ID"
                                      " Left join book On kashibo.book_ID = book.book_ID");
const QString kWhere = QStringLiteral(" where kashidashibi>=:PM1 and kashidashibi<:PM2"
                                      " and Seito_NO>=:PM3 and Seito_NO<=:PM4");

// A read transaction: both statements see the same register, and it never
// stays open when a statement fails.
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
    void add(const unsigned char* number, const unsigned char* name)
    {
        if (count > 0) text += count % kPerLine == 0 ? QByteArrayView("\n") : QByteArrayView("\u3000\u3000");
        text += reinterpret_cast<const char*>(number);
        text += ' ';
        text += reinterpret_cast<const char*>(name);
        ++count;
    }
};

const unsigned char* textOrEmpty(sqlite3_stmt* st, int column)
{
    const unsigned char* t = sqlite3_column_text(st, column);
    return t ? t : reinterpret_cast<const unsigned char*>("");
}

// The borrower lines of every title of the period, keyed by the title's
// UTF-8 text. Read on the SQLite handle and joined as bytes: a QVariant and
// a QString for every cell of a year's loans cost more than the statement.
QHash<QByteArray, Lines> borrowersByTitle(TDM& dm, const Filter& f)
{
    QVariantMap params = rankingParams(f, 0);
    params.remove(QStringLiteral(":PM5"));
    QHash<QByteArray, Lines> out;
    Sql::Statement st(dm.mainDb(), titleBorrowersSql());
    st.bindNamedText(params);
    BusyProgress busy(dm.mainDb(), QStringLiteral("集計しています…"));
    sqlite3_stmt* s = st.get();
    while (st.step()) {
        // A loan without a title matches no ranking row, as "syomei2 = NULL" never holds.
        if (sqlite3_column_type(s, 2) == SQLITE_NULL) continue;
        const QByteArray title(reinterpret_cast<const char*>(sqlite3_column_text(s, 2)), sqlite3_column_bytes(s, 2));
        out[title].add(textOrEmpty(s, 0), textOrEmpty(s, 1));
    }
    return out;
}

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

QString titleRankingSql()
{
    // The minimum is bound, not pasted: the count box holds a number only.
    return QStringLiteral("Select Count(*) cnt , syomei2 , seikyu from kashibo") + kJoins + kWhere
        + QStringLiteral(" Group By Syomei2, seikyu having Count(*) >= :PM5 Order By Count(*) Desc ");
}

QString titleBorrowersSql()
{
    // Every borrower line of the period at once, in register order: one
    // statement per ranked title would read the register once per title.
    return QStringLiteral("Select Name.seito_No , Name.name , syomei2 From kashibo") + kJoins + kWhere
        + QStringLiteral(" Order By kashibo.AutoID");
}

QString borrowerRankingSql()
{
    // No book column is printed, and a loan meets at most one book by its
    // number: the book table is not joined (it cost a read per loan).
    return QStringLiteral(
        "Select Count(*) cnt , name.name_ID,name.Seito_No,name.name from kashibo "
        "Cross join name On kashibo.name_ID = name.name_ID where kashidashibi>=:PM1 and "
        "kashidashibi<:PM2 and Seito_NO>=:PM3 and Seito_NO<=:PM4 Group By name.name_ID,name.Seito_No,name.name "
        "having Count(*)>= :PM5 Order By count(*) Desc");
}

QString personalRecordSql()
{
    return QStringLiteral(
        "Select Name.name_ID, Name.Seito_No, Name.name, kashidashibi, syomei2 , seikyu from kashibo  Cross Join Name On "
        "kashibo.name_ID=Name.Name_ID  Left Join Book On kashibo.Book_ID=Book.Book_ID  where Seito_No>=:PM1 and "
        "Seito_No<=:PM2 and kashidashibi>=:PM3 and kashidashibi<:PM4  Order By Seito_No, kashidashibi");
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

std::shared_ptr<report::MemoryTable> titleRanking(TDM& dm, const Filter& f, int minimum, bool withBorrowers)
{
    ReadTransaction tx(dm.mainDb());
    auto table = std::make_shared<report::MemoryTable>(
        QStringList{QStringLiteral("cnt"), QStringLiteral("syomei2"), QStringLiteral("seikyu"), QStringLiteral("borrowers")});
    QSqlQuery q = Stats::open(dm, titleRankingSql(), rankingParams(f, minimum));
    QList<QVariantList> rows;
    while (q.next()) rows.append({q.value(0), q.value(1), q.value(2)});
    q.finish();
    QHash<QByteArray, Lines> borrowers;
    if (withBorrowers) borrowers = borrowersByTitle(dm, f);
    tx.commit();
    for (QVariantList& row : rows) {
        row << (row[1].isNull() ? QString() : QString::fromUtf8(borrowers.value(row[1].toString().toUtf8()).text));
        table->append(row);
    }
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

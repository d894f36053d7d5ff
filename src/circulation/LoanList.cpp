#include "circulation/LoanList.h"

#include <QStringList>

namespace LoanList {
namespace {

const QString kColumnList = QStringLiteral(
    "kashibo.autoID,Book.Book_ID,Name.Name_ID,henkyakuyotei,kashiFlg, name.seito_No,name.name,Book.syomei2,"
    "kashidashibi,henkyakubi,   Book.seikyu,Book.yobi1_ID ");
const QString kColumns = QStringLiteral("Select ") + kColumnList;
const QString kBookJoin = QStringLiteral(" Left join Book On kashibo.Book_ID=Book.Book_ID ");
const QString kNameJoin = QStringLiteral(" Left join name On kashibo.name_ID=name.name_ID ");

// A column of the book or the borrower that an index keeps in order.
struct Driver {
    QString column;
    QString table;
    QString key;
};

const Driver* driverOf(const QString& column)
{
    static const Driver drivers[] = {{QStringLiteral("syomei2"), QStringLiteral("Book"), QStringLiteral("Book_ID")},
                                     {QStringLiteral("Book_ID"), QStringLiteral("Book"), QStringLiteral("Book_ID")},
                                     {QStringLiteral("seikyu"), QStringLiteral("Book"), QStringLiteral("Book_ID")},
                                     {QStringLiteral("yobi1_ID"), QStringLiteral("Book"), QStringLiteral("Book_ID")},
                                     {QStringLiteral("seito_No"), QStringLiteral("Name"), QStringLiteral("NAME_ID")},
                                     {QStringLiteral("name"), QStringLiteral("Name"), QStringLiteral("NAME_ID")}};
    for (const Driver& d : drivers)
        if (d.column.compare(column, Qt::CaseInsensitive) == 0) return &d;
    return nullptr;
}

// The loans of existing books (borrowers) walked in the driver's order, and
// the few loans whose book (borrower) is missing, whose columns of it are
// empty as in the join. SQLite merges the two in the order given after it.
QString byDriver(const Driver& d)
{
    // Each column under the name it has in the plain outer select (the
    // compound would take the table's spelling); the order's "Book_ID" is
    // then the book's, as in the join.
    QStringList named;
    for (const QString& c : kColumnList.split(u',')) named << c.trimmed() + QStringLiteral(" AS ") + c.trimmed().section(u'.', -1);
    const QString columns = QStringLiteral("Select ") + named.join(u',') + u' ';
    const QString other = d.table == QLatin1String("Book") ? kNameJoin : kBookJoin;
    return columns + QStringLiteral("From %1 Cross join kashibo On kashibo.%2=%1.%2 ").arg(d.table, d.key) + other
        + QStringLiteral(" Union All ") + columns + QStringLiteral("From kashibo ") + kBookJoin + kNameJoin
        + QStringLiteral(" Where kashibo.autoID In (Select autoID From kashibo Where %2 Is Null Or %2 Not In "
                         "(Select %2 From %1))").arg(d.table, d.key);
}

// Columns of the loan itself that the register keeps in order under an index
// on "+column": only an order asks for that form, so lookups by value keep
// the indexes they have.
bool orderIndexed(const QString& column)
{
    for (const char* c : {"kashiFlg", "henkyakubi", "henkyakuyotei"})
        if (column.compare(QLatin1String(c), Qt::CaseInsensitive) == 0) return true;
    return false;
}

// The label colour holds a few values over the whole collection: loans of one
// value tie by the hundred thousand, too many to sort by loan for a page.
// They go book by book, in the column's direction, as the label index walks
// them, and each book's loans newest first.
bool groupsByBook(const QString& column) { return column.compare(QLatin1String("yobi1_ID"), Qt::CaseInsensitive) == 0; }

} // namespace

QString base() { return kColumns + QStringLiteral(" From kashibo ") + kBookJoin + kNameJoin; }

QString select(const QString& where)
{
    return base() + (where.isEmpty() ? QString() : QStringLiteral(" Where ") + where) + QStringLiteral(" Order By autoID DESC");
}

QString reversed(const QString& sql, const QString& orderBy)
{
    // Newest first, keyed by the loan number: oldest first is its exact
    // reverse, read through the same key.
    static const QString newestFirst = QStringLiteral(" Order By autoID DESC");
    if (!orderBy.isEmpty() || !sql.endsWith(newestFirst)) return {};
    return sql.chopped(newestFirst.size()) + QStringLiteral(" Order By autoID ASC");
}

QString after(const QString& sql, const QString& orderBy)
{
    // Newest first: the rows after a loan are the older ones.
    static const QString newestFirst = QStringLiteral(" Order By autoID DESC");
    if (!orderBy.isEmpty() || !sql.endsWith(newestFirst) || !sql.startsWith(base())) return {};
    const QString where = sql.mid(base().size()).chopped(newestFirst.size());
    static const QString whereWord = QStringLiteral(" Where ");
    if (!where.isEmpty() && !where.startsWith(whereWord)) return {};
    const QString condition = where.isEmpty() ? QString() : u'(' + where.mid(whereWord.size()) + QStringLiteral(") And ");
    return base() + whereWord + condition + QStringLiteral("kashibo.autoID < ?") + newestFirst;
}

QString counted(const QString& sql)
{
    // Every loan has its one row whatever its book and borrower: the whole
    // register is counted from its smallest index, not through the joins.
    return sql == select() ? QStringLiteral("Select Count(*) From kashibo") : QString();
}

QString ordered(const QString& sql, const QString& orderBy)
{
    // Rows that tie keep the register's own order, so that pages read apart
    // (LIMIT ... OFFSET) join up without a row twice or missing.
    const QStringList words = orderBy.simplified().split(u' ');
    QString order = orderBy;
    if (!orderBy.contains(QStringLiteral("autoID"), Qt::CaseInsensitive)) {
        if (words.size() == 2 && groupsByBook(words[0])) order += QStringLiteral(", Book_ID ") + words[1];
        order += QStringLiteral(", autoID DESC");
    }
    const bool whole = sql == select() && words.size() == 2;
    const Driver* d = whole ? driverOf(words[0]) : nullptr;
    if (d) return byDriver(*d) + QStringLiteral(" ORDER BY ") + order;
    // The whole register by a column of the loan: read in the order of its index.
    const QString prefix = whole && orderIndexed(words[0]) ? QStringLiteral("+") : QString();
    return QStringLiteral("SELECT * FROM (") + sql + QStringLiteral(") ORDER BY ") + prefix + order;
}

} // namespace LoanList

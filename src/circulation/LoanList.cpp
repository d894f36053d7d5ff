#include "circulation/LoanList.h"

#include <QStringList>
#include <QVector>

#include <optional>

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
// A condition (over the tables' columns) limits both; a condition that
// needs a value of the driver's table leaves out the missing ones, whose
// look-up reads the register's whole book (borrower) index.
QString byDriver(const Driver& d, const QString& condition = {}, bool missing = true)
{
    // Each column under the name it has in the plain outer select (the
    // compound would take the table's spelling); the order's "Book_ID" is
    // then the book's, as in the join.
    QStringList named;
    for (const QString& c : kColumnList.split(u',')) named << c.trimmed() + QStringLiteral(" AS ") + c.trimmed().section(u'.', -1);
    const QString columns = QStringLiteral("Select ") + named.join(u',') + u' ';
    const QString other = d.table == QLatin1String("Book") ? kNameJoin : kBookJoin;
    const QString also = condition.isEmpty() ? QString() : QStringLiteral(" And (") + condition + u')';
    const QString found = columns + QStringLiteral("From %1 Cross join kashibo On kashibo.%2=%1.%2 ").arg(d.table, d.key)
        + other + (condition.isEmpty() ? QString() : QStringLiteral(" Where ") + condition);
    if (!missing) return found;
    return found + QStringLiteral(" Union All ") + columns + QStringLiteral("From kashibo ") + kBookJoin + kNameJoin
        + QStringLiteral(" Where kashibo.autoID In (Select autoID From kashibo Where %2 Is Null Or %2 Not In "
                         "(Select %2 From %1))").arg(d.table, d.key) + also;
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

// A column of a list's order and its direction.
struct Term {
    QString column;
    bool desc = false;
    bool nullable = true;   // the loan number never is null
};

// A list's whole order: the column clicked, then what keeps it total (by the
// label colour the book, then the loan, newest first), and how it is read.
struct Order {
    QVector<Term> terms;
    const Driver* driver = nullptr;   // the whole register through the driver's index
    bool plus = false;                // the first column on "+column", the register's own index
};

// The order of a list sorted by "column ASC|DESC" (or by none: newest loan
// first); nullopt for any other order.
std::optional<Order> orderOf(const QString& sql, const QString& orderBy)
{
    Order o;
    if (orderBy.isEmpty()) {
        if (!sql.endsWith(QLatin1String(" Order By autoID DESC"))) return std::nullopt;
        o.terms = {{QStringLiteral("autoID"), true, false}};
        return o;
    }
    const QStringList words = orderBy.simplified().split(u' ');
    if (words.size() != 2) return std::nullopt;
    const bool desc = words[1].compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0;
    if (!desc && words[1].compare(QLatin1String("ASC"), Qt::CaseInsensitive) != 0) return std::nullopt;
    const bool byLoan = words[0].compare(QLatin1String("autoID"), Qt::CaseInsensitive) == 0;
    o.terms = {{words[0], desc, !byLoan}};
    if (!byLoan) {
        if (groupsByBook(words[0])) o.terms << Term{QStringLiteral("Book_ID"), desc};
        o.terms << Term{QStringLiteral("autoID"), true, false};
    }
    const bool whole = sql == select();
    o.driver = whole ? driverOf(words[0]) : nullptr;
    o.plus = whole && !o.driver && orderIndexed(words[0]);
    return o;
}

Order reversedOrder(Order o)
{
    for (Term& t : o.terms) t.desc = !t.desc;
    return o;
}

// A column of the list as its tables name it, for conditions inside the
// driver's compound.
QString qualified(const QString& column)
{
    static const std::pair<const char*, const char*> tables[] = {
        {"autoID", "kashibo"}, {"Book_ID", "Book"}, {"syomei2", "Book"}, {"seikyu", "Book"}, {"yobi1_ID", "Book"},
        {"seito_No", "Name"}, {"name", "Name"}, {"kashiFlg", "kashibo"}, {"kashidashibi", "kashibo"},
        {"henkyakubi", "kashibo"}, {"henkyakuyotei", "kashibo"}};
    for (const auto& [name, table] : tables)
        if (column.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return QLatin1String(table) + u'.' + column;
    return {};
}

// The column as a condition names it: as the order names it, so that the
// same index serves both.
QString expression(const Order& o, int term)
{
    const QString& column = o.terms[term].column;
    if (o.driver) return qualified(column);
    return term == 0 && o.plus ? u'+' + column : column;
}

// The order from a column on: the columns before it are equal in a run.
QString orderText(const Order& o, int from = 0)
{
    QStringList parts;
    for (int i = from; i < o.terms.size(); ++i)
        parts << (i == 0 && o.plus ? QStringLiteral("+") : QString()) + o.terms[i].column
                     + (o.terms[i].desc ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
    return parts.join(QStringLiteral(", "));
}

// Whether a column of the order is one of the driver's table.
bool ofDriver(const Order& o, int term)
{
    return o.driver && qualified(o.terms[term].column).startsWith(o.driver->table + u'.', Qt::CaseInsensitive);
}

// A run of the rows after a key: a condition and its values, the first
// column of the order that is not equal throughout, and whether the loans
// of missing books (borrowers) can be in it.
struct Run {
    QString condition;
    QVariantList values;
    int from = 0;
    bool nullFirst = true;
};

// The statement of the list in the order, limited to a run. Its order
// leaves out the columns equal in the run: an index then serves the rest
// (with them, SQLite sorts every row of the run).
QString statement(const QString& sql, const Order& o, const Run& run = {})
{
    if (o.driver)
        return byDriver(*o.driver, run.condition, run.nullFirst) + QStringLiteral(" ORDER BY ") + orderText(o, run.from);
    return QStringLiteral("SELECT * FROM (") + sql + u')'
        + (run.condition.isEmpty() ? QString() : QStringLiteral(" WHERE ") + run.condition) + QStringLiteral(" ORDER BY ")
        + orderText(o, run.from);
}

// The rows after the key (one value per column of the order) as runs that
// follow one another in the order: first the rows that tie on every column
// but the last and come after on it, ..., last those that come after on the
// first column. SQLite puts nulls first: they come after every value going
// down, before every value going up. Each run is a range of one index.
QVector<Run> runsAfter(const Order& o, const QVariantList& key)
{
    QVector<Run> runs;
    for (int i = int(o.terms.size()) - 1; i >= 0; --i) {
        QStringList same;
        QVariantList sameValues;
        for (int j = 0; j < i; ++j) {
            if (key[j].isNull()) {
                same << expression(o, j) + QStringLiteral(" IS NULL");
            } else {
                same << expression(o, j) + QStringLiteral(" = ?");
                sameValues << key[j];
            }
        }
        const QString e = expression(o, i);
        auto add = [&](const QString& condition, bool bound, bool null) {
            Run r;
            r.condition = (same + QStringList{condition}).join(QStringLiteral(" AND "));
            r.values = sameValues;
            if (bound) r.values << key[i];
            r.from = i;
            // The loans of a missing book (borrower) have every column of
            // the driver's table null.
            r.nullFirst = !ofDriver(o, i) || null;
            for (int j = 0; j < i; ++j) r.nullFirst = r.nullFirst && (!ofDriver(o, j) || key[j].isNull());
            runs << r;
        };
        if (!o.terms[i].desc) {
            if (key[i].isNull()) add(e + QStringLiteral(" IS NOT NULL"), false, false);
            else add(e + QStringLiteral(" > ?"), true, false);
        } else if (!key[i].isNull()) {
            add(e + QStringLiteral(" < ?"), true, false);
            if (o.terms[i].nullable) add(e + QStringLiteral(" IS NULL"), false, true);
        }
    }
    return runs;
}

} // namespace

QString base() { return kColumns + QStringLiteral(" From kashibo ") + kBookJoin + kNameJoin; }

QString select(const QString& where)
{
    return base() + (where.isEmpty() ? QString() : QStringLiteral(" Where ") + where) + QStringLiteral(" Order By autoID DESC");
}

QString reversed(const QString& sql, const QString& orderBy)
{
    // Ties are broken down to the loan number, so the order flipped column
    // by column is its exact reverse, served by the same indexes.
    const std::optional<Order> o = orderOf(sql, orderBy);
    if (!o) return {};
    return statement(sql, reversedOrder(*o));
}

QVector<DataSetPager::KeyedStatement> after(const QString& sql, const QString& orderBy, const QVariantMap& row,
                                            bool backwards)
{
    std::optional<Order> o = orderOf(sql, orderBy);
    if (!o) return {};
    if (backwards) o = reversedOrder(*o);
    if (row.isEmpty()) return {{statement(sql, *o), {}}};
    QVariantList key;
    for (const Term& t : o->terms) {
        const auto it = row.constFind(t.column.toLower());
        if (it == row.constEnd()) return {};
        key << *it;
    }
    QVector<DataSetPager::KeyedStatement> out;
    for (const Run& r : runsAfter(*o, key)) {
        DataSetPager::KeyedStatement k{statement(sql, *o, r), r.values};
        // The driver's compound names the values in each of its two parts.
        if (o->driver && r.nullFirst) k.values += r.values;
        out << k;
    }
    return out;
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
    // join up without a row twice or missing.
    if (const std::optional<Order> o = orderOf(sql, orderBy); o && !orderBy.isEmpty()) return statement(sql, *o);
    QString order = orderBy;
    if (!orderBy.contains(QStringLiteral("autoID"), Qt::CaseInsensitive)) order += QStringLiteral(", autoID DESC");
    return QStringLiteral("SELECT * FROM (") + sql + QStringLiteral(") ORDER BY ") + order;
}

} // namespace LoanList

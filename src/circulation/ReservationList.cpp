/*
 * Holds every row of one run of the reservation statement in memory and serves it to views through
 * a fixed set of columns. open runs the shared base statement plus a tail, then copies the field
 * names and rows. value finds a field by name without regard to case: it maps the two display
 * names to stored columns and takes the first match. Sorting reorders the held rows on the client.
 * setData stores a memo in the database first and only then in the held row. The last tail and its
 * values are kept so reopen can repeat the run.
 */
#include "circulation/ReservationList.h"

#include "circulation/DeskReservations.h"
#include "data/U_DM.h"
#include "platform/Sql.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>

namespace {

const QString kBookNumber = QStringLiteral("図書番号");
const QString kUserNumber = QStringLiteral("利用者番号");

// The field a title click sorts by and a calculated column reads.
QString storedField(const QString& field)
{
    // Both display names map to stored columns. Any other name passes through unchanged, so a
    // stored field name can be used as a column directly.
    if (field == kBookNumber) return QStringLiteral("book_ID");
    if (field == kUserNumber) return QStringLiteral("seito_No");
    return field;
}

bool isNumber(const QVariant& v)
{
    // Only these three types count as numbers, so a number that arrives as text is compared as
    // text.
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

int compare(const QVariant& a, const QVariant& b)
{
    // Nulls sort before any value and equal each other. Two numbers compare by value; anything
    // else compares as strings, so "10" sorts before "9" when either is text.
    if (a.isNull() || b.isNull()) return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
    if (isNumber(a) && isNumber(b)) return a.toDouble() < b.toDouble() ? -1 : (a.toDouble() > b.toDouble() ? 1 : 0);
    return QString::compare(a.toString(), b.toString());
}

} // namespace

// The columns are fixed for the model's life; columnCount reports them whether or not a statement
// is open.
ReservationList::ReservationList(TDM& dm, QVector<Column> columns, QObject* parent)
    : QAbstractTableModel(parent), m_dm(dm), m_columns(std::move(columns))
{
}

void ReservationList::open(const QString& tail, const QVariantMap& values)
{
    m_tail = tail;
    m_values = values;
    beginResetModel();
    m_rows.clear();
    m_open = false;
    // Any earlier sort is dropped: the rows arrive in the statement's own order.
    m_sort.clear();
    // If the statement throws, the reset is closed before rethrowing. The list is then left empty
    // and closed, while m_tail and m_values already hold the new statement.
    try {
        QSqlQuery q = Sql::execNamed(m_dm.mainDb(), DeskReservations::baseSql() + tail, values);
        m_fields.clear();
        const QSqlRecord rec = q.record();
        for (int i = 0; i < rec.count(); ++i) m_fields << rec.fieldName(i);
        while (q.next()) {
            QVector<QVariant> row(rec.count());
            for (int i = 0; i < rec.count(); ++i) row[i] = q.value(i);
            m_rows.push_back(row);
        }
        m_open = true;
    } catch (...) {
        endResetModel();
        throw;
    }
    endResetModel();
}

void ReservationList::reopen()
{
    const QString tail = m_tail;
    const QVariantMap values = m_values;
    // Runs open with the stored tail and values, so a failure throws exactly as open does.
    open(tail, values);
}

void ReservationList::close()
{
    // Keeps the field names, the tail and the values, so reopen still works after close.
    beginResetModel();
    m_rows.clear();
    m_open = false;
    endResetModel();
}

QVariant ReservationList::value(int row, const QString& field) const
{
    // A row out of range, or a field the statement lacks, gives an invalid QVariant.
    if (row < 0 || row >= m_rows.size()) return {};
    if (field == kBookNumber) {
        const QVariant id = value(row, QStringLiteral("book_ID"));
        // Pads the book number to seven digits: 1234 gives "0001234". A null book_ID stays null.
        return id.isNull() ? QVariant() : QVariant(QStringLiteral("%1").arg(id.toLongLong(), 7, 10, QLatin1Char('0')));
    }
    const QString name = storedField(field);
    // The first column of that name: the reservation's own book and borrower
    // numbers come before those of the joined loan.
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].compare(name, Qt::CaseInsensitive) == 0) return m_rows[row][i];
    return {};
}

DeskReservations::Shown ReservationList::reservation(int row) const
{
    return {value(row, QStringLiteral("book_ID")), value(row, QStringLiteral("yoyaku_No")),
            value(row, QStringLiteral("yoyaku_Name_ID")), value(row, QStringLiteral("yoyakuDtime"))};
}

QString ReservationList::text(int row, const QString& field) const
{
    const QVariant v = value(row, field);
    // The due date shows as yyyy/MM/dd and the reservation time also shows seconds. A value that
    // does not convert gives empty text rather than the raw value.
    if (field.compare(QStringLiteral("henkyakuyotei"), Qt::CaseInsensitive) == 0) {
        const QDate d = Sql::toDate(v);
        return d.isValid() ? d.toString(QStringLiteral("yyyy/MM/dd")) : QString();
    }
    if (field.compare(QStringLiteral("yoyakuDtime"), Qt::CaseInsensitive) == 0) {
        const QDateTime t = Sql::toDateTime(v);
        return t.isValid() ? t.toString(QStringLiteral("yyyy/MM/dd hh:mm:ss")) : QString();
    }
    return v.toString();
}

void ReservationList::sortByColumn(int column)
{
    if (column < 0 || column >= m_columns.size()) return;
    QString field = storedField(m_columns[column].field);
    // 利用者番号 keeps its display name in m_sort; applySort maps it back to seito_No through
    // storedField.
    if (m_columns[column].field == kUserNumber) field = kUserNumber;
    m_sort = DeskReservations::nextSort(m_sort, field);
    applySort();
}

void ReservationList::applySort()
{
    // m_sort is read as a field, a space and a direction. For example, "yoyakuDtime DESC" gives
    // the field yoyakuDtime, sorted descending. An empty m_sort leaves the field empty, which
    // matches no column.
    const int space = int(m_sort.lastIndexOf(u' '));
    const QString field = m_sort.left(space);
    const bool descending = m_sort.endsWith(QStringLiteral(" DESC"));
    int index = -1;
    const QString name = storedField(field);
    for (int i = 0; i < m_fields.size() && index < 0; ++i)
        if (m_fields[i].compare(name, Qt::CaseInsensitive) == 0) index = i;
    // A sort field that the statement does not return leaves the rows as they were, without a
    // reset.
    if (index < 0) return;
    beginResetModel();
    // A stable sort keeps tied rows in their previous order, so an earlier sort still orders the
    // ties of a later one.
    std::stable_sort(m_rows.begin(), m_rows.end(), [&](const QVector<QVariant>& a, const QVector<QVariant>& b) {
        const int c = compare(a[index], b[index]);
        return descending ? c > 0 : c < 0;
    });
    endResetModel();
}

int ReservationList::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }
int ReservationList::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant ReservationList::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size()) return {};
    const QString& field = m_columns[index.column()].field;
    // Display and edit both use the formatted text, so the editor opens on the memo as shown.
    if (role == Qt::DisplayRole || role == Qt::EditRole) return text(index.row(), field);
    return {};
}

QVariant ReservationList::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_columns.size())
        return m_columns[section].title;
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags ReservationList::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Only a column whose field is memo is editable, whatever its title.
    if (index.isValid() && m_columns[index.column()].field.compare(QStringLiteral("memo"), Qt::CaseInsensitive) == 0)
        f |= Qt::ItemIsEditable;
    return f;
}

bool ReservationList::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable)) return false;
    // The memo is cut to 40 characters before it is stored. The held row changes only after a
    // successful store, so on either failure the grid keeps the old memo.
    const QString memo = value.toString().left(40);
    try {
        if (!DeskReservations::storeMemo(m_dm, reservation(index.row()), memo)) {
            emit reservationGone();
            return false;
        }
    } catch (const Sql::Error&) {
        emit memoFailed();
        return false;
    }
    // The row's first memo field takes the stored text, and dataChanged refreshes only the edited
    // cell.
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i].compare(QStringLiteral("memo"), Qt::CaseInsensitive) == 0) {
            m_rows[index.row()][i] = memo;
            break;
        }
    }
    emit dataChanged(index, index);
    return true;
}

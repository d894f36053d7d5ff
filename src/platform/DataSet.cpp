/*
 * TDataSet caches the rows of a table or query that a DataSetPager reads in pages. Open reads the
 * first page and builds the field list, and navigation fetches further rows in growing pages.
 * RecordCount can turn the unread tail into placeholders that load when a grid paints them. Edits
 * go through one buffer row: setValue starts Edit, Append starts Insert, and Post checks each
 * changed value with ColumnCheck, then writes the buffer by rowid with INSERT or UPDATE.
 * Calculated fields are never stored; they are recomputed from the row whenever it is read or
 * changed.
 */
#include "platform/DataSet.h"

#include "platform/Sql.h"
#include "platform/SqlStatement.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>

namespace {

// Open, load and ensure start from this page size and double it for consecutive reads, up to 64
// pages (16384 rows).
constexpr int kPage = 256;   // rows read at a time

} // namespace

std::unique_ptr<TDataSet> TDataSet::table(const QString& connection, const QString& tableName,
                                          const QString& orderBy, QObject* parent)
{
    auto ds = std::make_unique<TDataSet>(connection, parent);
    ds->setTableName(tableName);
    ds->setOrderBy(orderBy);
    return ds;
}

std::unique_ptr<TDataSet> TDataSet::query(const QString& connection, const QString& sql, QObject* parent)
{
    auto ds = std::make_unique<TDataSet>(connection, parent);
    ds->setSQL(sql);
    return ds;
}

TDataSet::TDataSet(const QString& connection, QObject* parent) : QObject(parent) { m_pager.source().connection = connection; }

TDataSet::~TDataSet() = default;

void TDataSet::setTableName(const QString& name) { m_pager.source().table = name; }
void TDataSet::setOrderBy(const QString& orderBy) { m_pager.source().orderBy = orderBy; }

void TDataSet::setFilter(const QString& where, const QVariantList& values)
{
    m_pager.source().where = where;
    m_pager.source().whereValues = values;
}

// A new statement drops both kinds of bound parameters, so setParam and setParams must come after
// setSQL.
void TDataSet::setSQL(const QString& sql)
{
    DataSetPager::Source& s = m_pager.source();
    s.sql = sql;
    s.named.clear();
    s.positional.clear();
}

void TDataSet::setParam(const QString& name, const QVariant& value) { m_pager.source().named.insert(name, value); }
void TDataSet::setParams(const QVariantList& positional) { m_pager.source().positional = positional; }

QSqlDatabase TDataSet::database() const { return m_pager.database(); }

// Each new field also gets an empty slot in m_calc, so m_fields and m_calc stay the same length,
// index for index. An existing field, matched case-insensitively, keeps its type and flags; only
// its label, width and visibility are replaced.
void TDataSet::defineField(const QString& name, const QString& label, int width, bool visible)
{
    Field* f = field(name);
    if (!f) {
        Field added;
        added.name = name;
        m_fields.push_back(added);
        m_calc.push_back({});
        f = &m_fields.back();
    }
    f->label = label;
    f->width = width;
    f->visible = visible;
}

// A caption for a field not yet known is kept by lower-case name, and loadFields applies it once
// the data supplies that field.
void TDataSet::setCaption(const QString& name, const QString& caption)
{
    if (Field* f = field(name)) f->caption = caption;
    else m_captions.insert(name.toLower(), caption);
}

void TDataSet::defineCalculated(const QString& name, CalcFn fn, const QString& label, int width)
{
    defineField(name, label, width, true);
    const int i = fieldIndex(name);
    m_fields[i].calculated = true;
    m_fields[i].type = QMetaType::QString;
    m_calc[i] = std::move(fn);
}

int TDataSet::fieldIndex(const QString& name) const
{
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

TDataSet::Field* TDataSet::field(const QString& name)
{
    const int i = fieldIndex(name);
    return i < 0 ? nullptr : &m_fields[i];
}

const TDataSet::Field* TDataSet::field(const QString& name) const
{
    const int i = fieldIndex(name);
    return i < 0 ? nullptr : &m_fields[i];
}

void TDataSet::loadFields(const QSqlRecord& rec)
{
    // Stored fields take the order of the data; declared ones keep their
    // labels; calculated ones follow at the end.
    QVector<Field> fields;
    QVector<CalcFn> calc;
    auto taken = [&fields](const QString& name) {
        for (const Field& f : fields)
            if (f.name.compare(name, Qt::CaseInsensitive) == 0) return true;
        return false;
    };
    for (int i = 0; i < rec.count(); ++i) {
        QString name = rec.fieldName(i);
        // The __rowid column is not made a field; when hasRowid is set, stream and storedColumn
        // treat it as the statement's column 0.
        if (name == QLatin1String("__rowid")) continue;
        // A join repeats column names (Book.NDC_ID and NDC.NDC_ID): the
        // repeat is named "NDC_ID_1" (then _2, ...) so that both can be read.
        if (taken(name)) {
            // Example: with NDC_ID and NDC_ID_1 already taken, a third NDC_ID becomes NDC_ID_2.
            int n = 1;
            while (taken(name + QStringLiteral("_%1").arg(n))) ++n;
            name += QStringLiteral("_%1").arg(n);
        }
        // A field declared before Open keeps its label, caption, width and flags. Its calculated
        // flag is cleared because a stored column never is, and its type comes from the record
        // only when none was set.
        const int known = fieldIndex(name);
        Field f = known >= 0 ? m_fields[known] : Field();
        f.name = name;
        f.calculated = false;
        if (f.type == 0) f.type = rec.field(i).metaType().id();
        fields.push_back(f);
        calc.push_back({});
    }
    for (int i = 0; i < m_fields.size(); ++i) {
        if (!m_fields[i].calculated) continue;
        fields.push_back(m_fields[i]);
        calc.push_back(m_calc[i]);
    }
    m_fields = fields;
    m_calc = calc;
    // The declared type of each stored column decides what it takes.
    const QHash<QString, ColumnCheck::Kind> kinds =
        tableName().isEmpty() ? QHash<QString, ColumnCheck::Kind>() : ColumnCheck::kindsOf(database(), tableName());
    for (Field& f : m_fields) {
        if (!f.calculated) f.kind = kinds.value(f.name.toLower(), ColumnCheck::Kind::Text);
        if (f.caption.isEmpty()) f.caption = m_captions.value(f.name.toLower());
    }
}

// Opening an open set does nothing, which is why Refresh closes first. m_more is set only when the
// first page came back full: 256 rows means more may follow, and 255 means the data ends there.
void TDataSet::Open()
{
    if (Active()) return;
    DataSetPager::FirstPage page = m_pager.readFirstPage(kPage);
    loadFields(page.record);
    m_rows.clear();
    m_pageEnd = -1;
    m_fetchRun = kPage;
    m_state = State::Browse;
    const int got = appendRows(std::move(page.rows));
    m_more = got == kPage;
    for (Row& r : m_rows) computeCalculated(r);
    setCurrent(m_rows.isEmpty() ? -1 : 0);
    emit reset();
    emit opened();
    emit stateChanged();
}

void TDataSet::Close()
{
    if (!Active()) return;
    m_rows.clear();
    m_rows.squeeze();
    m_more = false;
    m_pageEnd = -1;
    m_current = -1;
    m_eof = m_bof = true;
    m_state = State::Inactive;
    m_insertRow = -1;
    emit reset();
    emit closed();
    emit stateChanged();
}

// The current row is found again by its rowid after the reread. If it is gone, the same position
// is tried, and MoveTo refuses it when fewer rows remain.
void TDataSet::Refresh()
{
    const qint64 key = currentRow() ? currentRow()->rowid : -1;
    const int pos = m_current;
    Close();
    Open();
    if (key >= 0 && MoveToRowId(key)) return;
    if (pos >= 0) MoveTo(pos);
}

bool TDataSet::MoveToRowId(qint64 rowid)
{
    if (!Active()) return false;
    const int at = positionOf(rowid);
    if (at < 0) return false;
    // Rows before it are not read: they wait as placeholders.
    if (at >= m_rows.size() && m_more) RecordCount();
    if (!ensure(at) || m_rows[at].rowid != rowid) return false;
    setCurrent(at);
    return true;
}

bool TDataSet::LocateAtLeast(const QString& fieldName, const QVariant& value)
{
    const int f = fieldIndex(fieldName);
    // This needs an open set, a pager with a rowid column and a stored field. The pager gives the
    // rowid of the first row whose value is at least `value`, and MoveToRowId moves onto it.
    if (!Active() || !m_pager.hasRowid() || f < 0 || m_fields[f].calculated) return false;
    const std::optional<qint64> rowid = m_pager.firstAtLeast(m_fields[f].name, value);
    return rowid && MoveToRowId(*rowid);
}

int TDataSet::positionOf(qint64 rowid) const
{
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].loaded && m_rows[i].rowid == rowid) return i;
    return m_pager.positionOf(rowid);
}

// Runs the set's SQL as a command, with positional and named values bound, without opening the
// set. A failure throws the driver's message followed by the statement.
int TDataSet::ExecSQL()
{
    const DataSetPager::Source& s = m_pager.source();
    QSqlQuery q(database());
    if (!q.prepare(s.sql)) throw Sql::Error(q.lastError().text() + u'\n' + s.sql);
    for (int i = 0; i < s.positional.size(); ++i) q.bindValue(i, s.positional[i]);
    for (auto it = s.named.begin(); it != s.named.end(); ++it) q.bindValue(it.key(), it.value());
    if (!q.exec()) throw Sql::Error(q.lastError().text() + u'\n' + s.sql);
    return q.numRowsAffected();
}

std::optional<qint64> TDataSet::rowidBefore(int first) const
{
    // A page starts after the row before it where that row is read and
    // stored under its rowid (not the row being appended).
    if (first <= 0 || first > m_rows.size()) return std::nullopt;
    const Row& before = m_rows[first - 1];
    // The row before a page can anchor the read only when it holds data read from the database. A
    // placeholder, a row without a rowid or the row being inserted gives nullopt.
    if (!before.loaded || before.rowid < 0 || (m_state == State::Insert && first - 1 == m_insertRow)) return std::nullopt;
    return before.rowid;
}

QVariantMap TDataSet::keyBefore(int first) const
{
    // As rowidBefore: a read row, not the one being appended.
    if (!m_pager.keyed() || first <= 0 || first > m_rows.size()) return {};
    const Row& before = m_rows[first - 1];
    if (!before.loaded || (m_state == State::Insert && first - 1 == m_insertRow)) return {};
    QVariantMap row;
    for (int i = 0; i < m_fields.size(); ++i)
        if (!m_fields[i].calculated) row.insert(m_fields[i].name.toLower(), before.values.value(i));
    return row;
}

void TDataSet::readRow(DataSetPager::Row&& from, Row& r) const
{
    // The stored fields come first, in the statement's order; calculated
    // ones follow.
    r.rowid = from.rowid;
    r.values = std::move(from.values);
    r.values.resize(m_fields.size());
    r.loaded = true;
}

int TDataSet::appendRows(QVector<DataSetPager::Row>&& rows)
{
    for (DataSetPager::Row& from : rows) {
        Row r;
        readRow(std::move(from), r);
        m_rows.push_back(std::move(r));
    }
    return int(rows.size());
}

void TDataSet::fetchMore(int count)
{
    if (!m_more || !Active()) return;
    const int first = m_rows.size();
    // The read continues after the last row held, anchored on that row's rowid or key where these
    // are known. A page shorter than `count` ends the data.
    const int got = appendRows(m_pager.readPage(first, count, rowidBefore(first), -1, keyBefore(first)));
    if (got < count) m_more = false;
    if (got > 0) {
        for (int i = first; i < m_rows.size(); ++i) computeCalculated(m_rows[i]);
        emit rowsInserted(first, got);
    }
}

void TDataSet::load(int row) const
{
    if (row < 0 || row >= m_rows.size() || m_rows[row].loaded) return;
    // Pages read one after another grow, so that walking every row costs a
    // few statements rather than one per page.
    const int first = row - row % kPage;
    // Example: reading row 300 loads 256 rows from 256 and sets m_pageEnd to 512. A miss at row
    // 600 then starts at 512 and reads 512 rows, and the next miss reads 1024 rows, up to 16384. A
    // miss anywhere else starts again at 256 rows.
    m_pageSize = first == m_pageEnd ? qMin(m_pageSize * 2, 64 * kPage) : kPage;
    loadPage(first, m_pageSize);
    m_pageEnd = first + m_pageSize;
    // A row the database no longer has reads as empty.
    if (!m_rows[row].loaded) {
        m_rows[row].values.resize(m_fields.size());
        m_rows[row].loaded = true;
    }
}

void TDataSet::loadPage(int first, int count) const
{
    // Called while a grid paints: a failure leaves the rows empty.
    // Counted rows (not while a row is being appended) can be read from the end.
    const qint64 total = m_more || m_state == State::Insert ? -1 : m_rows.size();
    QVector<DataSetPager::Row> page = m_pager.readPage(first, count, rowidBefore(first), total, keyBefore(first));
    for (int i = 0, at = first; i < page.size() && at < m_rows.size(); ++i, ++at) {
        Row& r = m_rows[at];
        // Rows already loaded are never overwritten, so a row written by Post keeps its values
        // when a page rereads it.
        if (r.loaded) continue;
        readRow(std::move(page[i]), r);
        computeCalculated(r);
    }
}

void TDataSet::computeCalculated(Row& r) const
{
    bool any = false;
    for (const auto& c : m_calc) any = any || bool(c);
    if (!any) return;
    // Calculated fields read the row through the data set's accessors: point
    // the buffer at the row for the duration of the call.
    auto* self = const_cast<TDataSet*>(this);
    const Row saved = self->m_buffer;
    const State st = self->m_state;
    self->m_buffer = r;
    // In Edit state currentRow returns the buffer, so the calculated functions read row r through
    // value() and text(). The buffer and the state are put back afterwards.
    self->m_state = State::Edit;
    for (int i = 0; i < m_calc.size(); ++i)
        if (m_calc[i]) r.values[i] = m_calc[i](*this);
    self->m_buffer = saved;
    self->m_state = st;
}

// forEachRow fills the buffer with every stored value of each row. forEachStatementRow fills it
// only when calculated fields need it, for callers that read the raw statement.
void TDataSet::forEachRow(const std::function<bool()>& fn)
{
    stream(true, [&fn](sqlite3_stmt*) { return fn(); });
}

void TDataSet::forEachStatementRow(const std::function<bool(sqlite3_stmt*)>& fn) { stream(false, fn); }

// Maps a field to its statement column, one further on when the pager selects the rowid first:
// with a rowid, field 2 is column 3. Returns -1 for a calculated or unknown field.
int TDataSet::storedColumn(int fieldIdx) const
{
    if (fieldIdx < 0 || fieldIdx >= m_fields.size() || m_fields[fieldIdx].calculated) return -1;
    return fieldIdx + (m_pager.hasRowid() ? 1 : 0);
}

void TDataSet::stream(bool storedValues, const std::function<bool(sqlite3_stmt*)>& fn)
{
    if (!Active()) return;
    bool anyCalc = false;
    for (const auto& c : m_calc) anyCalc = anyCalc || bool(c);
    // Calculated fields read the stored ones through the accessors.
    const bool fill = storedValues || anyCalc;
    const bool hasRowid = m_pager.hasRowid();
    const Row saved = m_buffer;
    // While streaming, currentRow returns the buffer, so the accessors see the row just read
    // rather than any cached row.
    m_streaming = true;
    // Restore clears the flag and puts the buffer back whenever stream leaves, including when the
    // reader or fn throws.
    struct Restore {
        TDataSet* self;
        const Row& saved;
        ~Restore()
        {
            self->m_streaming = false;
            self->m_buffer = saved;
        }
    } restore{this, saved};
    m_buffer.values.fill(QVariant(), m_fields.size());
    m_pager.readAll([&](const Sql::Statement& st) {
        if (hasRowid) m_buffer.rowid = st.int64(0);
        if (fill) {
            const int stored = st.columnCount();
            int f = 0;
            for (int i = hasRowid ? 1 : 0; i < stored; ++i) m_buffer.values[f++] = st.value(i);
        }
        if (anyCalc)
            for (int i = 0; i < m_calc.size(); ++i)
                if (m_calc[i]) m_buffer.values[i] = m_calc[i](*this);
        return fn(st.get());
    });
}

bool TDataSet::ensure(int row)
{
    // Pages read one after another grow, so that walking every row (Locate)
    // costs a few statements rather than one per page.
    while (row >= m_rows.size() && m_more) {
        // Example: with 256 rows read and row 1000 wanted, this fetches max(256, 1000 - 256 + 1) =
        // 745 rows, and m_fetchRun doubles to 512 for the next pass.
        fetchMore(qMax(m_fetchRun, row - int(m_rows.size()) + 1));
        m_fetchRun = qMin(m_fetchRun * 2, 64 * kPage);
    }
    // Returns false for a negative row, or for one past the end once every page has been read.
    // Otherwise a placeholder row is loaded.
    if (row < 0 || row >= m_rows.size()) return false;
    load(row);
    return true;
}

const TDataSet::Row* TDataSet::currentRow() const
{
    // While a row is being streamed, edited or inserted, the accessors read the buffer and not the
    // cached row.
    if (m_streaming) return &m_buffer;
    if (m_state == State::Edit || m_state == State::Insert) return &m_buffer;
    if (m_current < 0 || m_current >= m_rows.size()) return nullptr;
    return &m_rows[m_current];
}

void TDataSet::setCurrent(int row)
{
    load(row);
    m_current = row;
    // m_eof is true here only when there is no row; Next and Last set it themselves when they
    // reach the end.
    m_bof = row <= 0;
    m_eof = row < 0;
    emit currentChanged(row);
}

QVariant TDataSet::rawValue(const Row& r, int idx) const
{
    return idx >= 0 && idx < r.values.size() ? r.values[idx] : QVariant();
}

QVariant TDataSet::value(int fieldIdx) const
{
    const Row* r = currentRow();
    return r ? rawValue(*r, fieldIdx) : QVariant();
}

QVariant TDataSet::value(const QString& name) const { return value(fieldIndex(name)); }

// Example: a date field holding "2020-04-01" shows as "2020/04/01", and a double 1650.0 shows as
// "1650" through the 'g' format with 15 significant digits.
QString TDataSet::formatDisplay(const QVariant& v, int type)
{
    if (v.isNull()) return {};
    if (type == QMetaType::QDate || type == QMetaType::QDateTime) {
        const QDate d = Sql::toDate(v);
        return d.isValid() ? d.toString(QStringLiteral("yyyy/MM/dd")) : v.toString();
    }
    if (type == QMetaType::Double) {
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (ok) return QString::number(d, 'g', 15);
    }
    if (v.metaType().id() == QMetaType::QString) {
        // Dates stored as text show in the fixed form, never the locale's.
        const QString s = v.toString();
        if (s.size() >= 10 && s[4] == u'-' && s[7] == u'-' && s[0].isDigit()) {
            const QDate d = Sql::toDate(s);
            if (d.isValid()) return d.toString(QStringLiteral("yyyy/MM/dd"));
        }
        return s;
    }
    return v.toString();
}

QString TDataSet::displayText(int fieldIdx) const
{
    if (fieldIdx < 0 || fieldIdx >= m_fields.size()) return {};
    return formatDisplay(value(fieldIdx), m_fields[fieldIdx].type);
}

QString TDataSet::text(const QString& name) const { return displayText(fieldIndex(name)); }

QVariant TDataSet::valueAt(int row, int fieldIdx) const
{
    if (row < 0 || row >= m_rows.size()) return {};
    load(row);
    // The row under edit or insert shows the buffer, so a grid displays the typed values before
    // Post.
    if ((m_state == State::Edit && row == m_current) || (m_state == State::Insert && row == m_insertRow))
        return rawValue(m_buffer, fieldIdx);
    return rawValue(m_rows[row], fieldIdx);
}

QString TDataSet::displayTextAt(int row, int fieldIdx) const
{
    if (fieldIdx < 0 || fieldIdx >= m_fields.size()) return {};
    return formatDisplay(valueAt(row, fieldIdx), m_fields[fieldIdx].type);
}

int TDataSet::asInt(const QString& name) const { return Sql::toInt(value(name)); }
double TDataSet::asFloat(const QString& name) const { return value(name).toDouble(); }
bool TDataSet::asBool(const QString& name) const { return Sql::toInt(value(name)) != 0; }
bool TDataSet::isNull(const QString& name) const
{
    const QVariant v = value(name);
    return v.isNull() || v.toString().isEmpty();
}

// Throws for an unknown or read-only field. In Browse the first change starts Edit; in any state
// other than Edit or Insert the value is dropped. Dates, date-times and bools are turned into
// their stored forms here, and the full column check waits for Post.
void TDataSet::setValue(const QString& name, const QVariant& v)
{
    const int i = fieldIndex(name);
    if (i < 0) throw Sql::Error(QStringLiteral("フィールド %1 がありません。").arg(name));
    if (m_fields[i].readOnly) throw Sql::Error(QStringLiteral("フィールド %1 は変更できません。").arg(name));
    if (m_state == State::Browse) Edit();
    if (m_state != State::Edit && m_state != State::Insert) return;
    QVariant stored = v;
    if (v.metaType().id() == QMetaType::QDate) stored = Sql::dateValue(v.toDate());
    else if (v.metaType().id() == QMetaType::QDateTime) stored = Sql::dateTimeValue(v.toDateTime());
    else if (v.metaType().id() == QMetaType::Bool) stored = v.toBool() ? 1 : 0;
    m_buffer.values[i] = stored;
    computeCalculated(m_buffer);
    emit rowChanged(m_state == State::Insert ? m_insertRow : m_current);
}

// When the pager cannot count (-1), the remaining rows are fetched in pages of 4096. Otherwise the
// unread tail becomes placeholders: with 256 rows read and 10000 counted, 9744 placeholders are
// added and rowsInserted(256, 9744) is emitted.
int TDataSet::RecordCount()
{
    if (!m_more) return m_rows.size();
    // The rows past those read become placeholders, read when reached.
    const int first = m_rows.size();
    const qint64 counted = m_pager.count();
    if (counted < 0) {
        while (m_more) fetchMore(4096);
        return m_rows.size();
    }
    const int total = int(counted);
    m_more = false;
    m_pageEnd = -1;
    // A count no larger than the rows held adds nothing and keeps the rows already read.
    if (total <= first) return first;
    Row placeholder;
    placeholder.loaded = false;
    m_rows.resize(total, placeholder);
    emit rowsInserted(first, total - first);
    return m_rows.size();
}

bool TDataSet::IsEmpty()
{
    ensure(0);
    return m_rows.isEmpty();
}

void TDataSet::First()
{
    if (!Active()) return;
    setCurrent(ensure(0) ? 0 : -1);
    m_bof = true;
}

void TDataSet::Next()
{
    if (!Active()) return;
    if (m_current >= 0 && ensure(m_current + 1)) {
        setCurrent(m_current + 1);
        m_bof = false;
    } else {
        m_eof = true;
    }
}

void TDataSet::Prior()
{
    if (!Active()) return;
    if (m_current > 0) setCurrent(m_current - 1);
    else m_bof = true;
}

void TDataSet::Last()
{
    if (!Active()) return;
    // Counting first makes the last row known without reading the rows before it, and setCurrent
    // then loads only the last row's page.
    RecordCount();
    setCurrent(m_rows.isEmpty() ? -1 : m_rows.size() - 1);
    m_eof = true;
}

bool TDataSet::MoveTo(int row)
{
    if (!ensure(row)) return false;
    setCurrent(row);
    return true;
}

bool TDataSet::Locate(const QString& fieldName, const QVariant& value)
{
    const int f = fieldIndex(fieldName);
    if (f < 0 || !Active()) return false;
    // Rows are compared as text, so an integer 5 matches a stored "5".
    const QString want = value.toString();
    // A keyed query looks through the rows read from the first on, then
    // finds the row's place by walking that column alone, in short
    // statements, and reads only the page there.
    if (m_pager.keyed() && !m_fields[f].calculated) {
        // Only the leading run of loaded rows is searched; the first placeholder ends the search.
        for (int i = 0; i < m_rows.size() && m_rows[i].loaded; ++i)
            if (m_rows[i].values[f].toString() == want) {
                setCurrent(i);
                return true;
            }
        const int at = m_pager.find(m_fields[f].name, value);
        // -1 from the pager means no such value. Any other negative result falls through to the
        // plain scan below.
        if (at == -1) return false;
        if (at >= 0) {
            if (at >= m_rows.size() && m_more) RecordCount();
            if (!ensure(at) || m_rows[at].values[f].toString() != want) return false;
            setCurrent(at);
            return true;
        }
    }
    // The plain scan reads rows in growing pages until a match or the end, so a value that is not
    // there reads every row.
    for (int i = 0;; ++i) {
        if (!ensure(i)) return false;
        if (m_rows[i].values[f].toString() == want) {
            setCurrent(i);
            return true;
        }
    }
}

// Append first posts any pending edit, and m_beforeInsert can refuse it. The new row goes after
// every counted row, so m_insertRow is the last index. m_onNewRecord runs after rowsInserted and
// can set defaults through setValue.
bool TDataSet::Append()
{
    if (!Active() || tableName().isEmpty()) return false;
    if (m_state == State::Edit || m_state == State::Insert) Post();
    if (m_beforeInsert && !m_beforeInsert(*this)) return false;
    RecordCount();
    m_buffer = Row{};
    m_buffer.values.resize(m_fields.size());
    m_insertRow = m_rows.size();
    m_rows.push_back(m_buffer);
    m_state = State::Insert;
    m_current = m_insertRow;
    m_eof = m_bof = false;
    emit rowsInserted(m_insertRow, 1);
    if (m_onNewRecord) m_onNewRecord(*this);
    emit currentChanged(m_current);
    emit stateChanged();
    return true;
}

void TDataSet::Edit()
{
    if (m_state == State::Edit || m_state == State::Insert) return;
    // With no current row, Edit starts an insert instead, so a change made in an empty set makes a
    // new row.
    if (m_state != State::Browse || tableName().isEmpty()) throw Sql::Error(QStringLiteral("編集できないデータです。"));
    if (m_current < 0) {
        Append();
        return;
    }
    m_buffer = m_rows[m_current];
    m_state = State::Edit;
    emit stateChanged();
}

void TDataSet::Post()
{
    if (m_state != State::Edit && m_state != State::Insert) return;
    // m_beforePost may still change the buffer, which is why the required-field check comes after
    // it.
    if (m_beforePost) m_beforePost(*this);
    for (int i = 0; i < m_fields.size(); ++i) {
        const Field& f = m_fields[i];
        if (f.required && !f.calculated && m_buffer.values[i].isNull())
            throw Sql::Error(QStringLiteral("%1 に値がありません。").arg(f.label.isEmpty() ? f.name : f.label));
    }
    QSqlDatabase db = database();
    const QString table = tableName();
    QStringList names;
    QVariantList values;
    const Row& old = m_state == State::Edit ? m_rows[m_current] : m_buffer;
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i].calculated) continue;
        QVariant& v = m_buffer.values[i];
        // An insert sends every non-null value. An edit sends only fields whose value or nullness
        // differs from the cached row, and comparing nullness as well keeps a change to or from
        // null from being skipped.
        if (m_state == State::Insert) {
            if (v.isNull()) continue;
        } else if (v == old.values[i] && v.isNull() == old.values[i].isNull()) {
            continue;
        }
        const Field& f = m_fields[i];
        // A refused value throws before any statement runs, and the set stays in Edit or Insert
        // with the buffer as typed.
        ColumnCheck::check(v, f.kind, f.name, f.caption.isEmpty() ? f.label : f.caption);
        // check can turn empty text into null, and an insert then leaves that column to its
        // default.
        if (m_state == State::Insert && v.isNull()) continue;
        names << f.name;
        values << v;
    }
    // An edit that changed nothing runs no statement and leaves the cached row unchanged.
    if (m_state == State::Insert) {
        QString sql;
        // With nothing set the row is inserted with DEFAULT VALUES, because an INSERT with an
        // empty column list is not valid SQL.
        if (names.isEmpty()) {
            sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table);
        } else {
            QStringList quoted, marks;
            for (const QString& n : names) {
                quoted << Sql::quoteIdentifier(n);
                marks << QStringLiteral("?");
            }
            sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, quoted.join(u','), marks.join(u','));
        }
        QSqlQuery q = Sql::exec(db, sql, values);
        m_buffer.rowid = q.lastInsertId().toLongLong();
        // Read back what the database made of the row (defaults, keys).
        QSqlQuery back = Sql::exec(db, QStringLiteral("SELECT * FROM %1 WHERE rowid=?").arg(table), {m_buffer.rowid});
        if (back.next())
            for (int i = 0; i < back.record().count(); ++i) {
                const int f = fieldIndex(back.record().fieldName(i));
                if (f >= 0) m_buffer.values[f] = back.value(i);
            }
        computeCalculated(m_buffer);
        m_rows[m_insertRow] = m_buffer;
        m_current = m_insertRow;
    } else if (!names.isEmpty()) {
        QStringList sets;
        for (const QString& n : names) sets << Sql::quoteIdentifier(n) + QStringLiteral("=?");
        values << m_buffer.rowid;
        Sql::exec(db, QStringLiteral("UPDATE %1 SET %2 WHERE rowid=?").arg(table, sets.join(u',')), values);
        // A changed key of an INTEGER PRIMARY KEY table is the row's new rowid.
        const QString alias = m_pager.rowidAlias();
        if (!alias.isEmpty() && names.contains(alias, Qt::CaseInsensitive))
            m_buffer.rowid = m_buffer.values[fieldIndex(alias)].toLongLong();
        m_rows[m_current] = m_buffer;
    }
    const int row = m_current;
    m_state = State::Browse;
    m_insertRow = -1;
    emit rowChanged(row);
    emit stateChanged();
    if (m_afterPost) m_afterPost(*this);
}

void TDataSet::Cancel()
{
    if (m_state == State::Insert) {
        const int row = m_insertRow;
        // The row being inserted exists only in the cache, so cancelling the insert just removes
        // it. The current row becomes the one now at that index, or the last row.
        m_rows.remove(row);
        m_state = State::Browse;
        m_insertRow = -1;
        emit rowRemoved(row);
        setCurrent(m_rows.isEmpty() ? -1 : qMin(row, int(m_rows.size()) - 1));
        emit stateChanged();
    } else if (m_state == State::Edit) {
        m_state = State::Browse;
        emit rowChanged(m_current);
        emit stateChanged();
    }
}

void TDataSet::Delete()
{
    if (m_state == State::Insert) {
        Cancel();
        return;
    }
    // An open edit is abandoned, not posted, before the current row is deleted.
    if (m_state == State::Edit) Cancel();
    if (m_current < 0 || tableName().isEmpty()) return;
    Sql::exec(database(), QStringLiteral("DELETE FROM %1 WHERE rowid=?").arg(tableName()), {m_rows[m_current].rowid});
    const int row = m_current;
    m_rows.remove(row);
    emit rowRemoved(row);
    // When the deleted row was the last one read, ensure fetches the next page, so the row that
    // moves into its place is loaded before it becomes current.
    ensure(row);
    setCurrent(m_rows.isEmpty() ? -1 : qMin(row, int(m_rows.size()) - 1));
}

/*
 * Collects a report's settings through chainable setters, and holds bands keyed by type and groups
 * keyed by field or by key function. Group bands are made on first request, and later requests for
 * the same field return the same band. find() searches the ordinary bands first, then the header
 * and footer of each group in turn. paperSize() derives the orientation from the landscape flag.
 */
#include "platform/report/Report.h"

#include "platform/report/SqlRowSource.h"

#include <QSqlQuery>

namespace report {

Report::Report() = default;
Report::~Report() = default;

Report& Report::page(QSizeF paperMm)
{
    m_paper = paperMm;
    return *this;
}

Report& Report::landscape(bool on)
{
    m_landscape = on;
    return *this;
}

Report& Report::margins(double left, double top, double right, double bottom)
{
    m_margins[0] = left;
    m_margins[1] = top;
    m_margins[2] = right;
    m_margins[3] = bottom;
    return *this;
}

Report& Report::columns(int count, double widthMm)
{
    m_columns = qMax(1, count);
    m_columnWidth = widthMm;
    return *this;
}

Report& Report::labels(int cols, int rows, double cellWMm, double cellHMm)
{
    m_labelCols = qMax(1, cols);
    m_labelRows = qMax(1, rows);
    m_labelCell = QSizeF(cellWMm, cellHMm);
    return *this;
}

Report& Report::setTitle(const QString& title)
{
    m_title = title;
    return *this;
}

Band& Report::band(Band::Type type, double heightMm)
{
    // Group types go to the group with an empty field, so repeated calls share that one group.
    if (type == Band::GroupHeader || type == Band::GroupFooter) {
        // A group band without a field is a group over the whole data.
        return type == Band::GroupHeader ? groupHeader(QString(), heightMm) : groupFooter(QString(), heightMm);
    }
    // The first call for a type makes its band at this height; later calls return it and ignore
    // heightMm.
    auto& slot = m_bands[type];
    if (!slot) slot = std::make_unique<Band>(type, heightMm);
    return *slot;
}

Report::Group& Report::groupFor(const QString& field)
{
    // Only field groups are matched, case-insensitively; a group made from a key function is never
    // reused here.
    for (Group& g : m_groups)
        if (!g.key && g.field.compare(field, Qt::CaseInsensitive) == 0) return g;
    // A new group goes last, so groups keep the order in which they were first named.
    m_groups.push_back(Group{field, {}, nullptr, nullptr});
    return m_groups.back();
}

Band& Report::groupHeader(const QString& field, double heightMm)
{
    Group& g = groupFor(field);
    if (!g.header) g.header = std::make_unique<Band>(Band::GroupHeader, heightMm);
    return *g.header;
}

Band& Report::groupHeader(TextFn key, double heightMm)
{
    // Each call makes a new group, even when the same function is given twice.
    m_groups.push_back(Group{QString(), std::move(key), std::make_unique<Band>(Band::GroupHeader, heightMm), nullptr});
    return *m_groups.back().header;
}

Band& Report::groupFooter(const QString& field, double heightMm)
{
    Group& g = groupFor(field);
    if (!g.footer) g.footer = std::make_unique<Band>(Band::GroupFooter, heightMm);
    return *g.footer;
}

Report& Report::setData(std::shared_ptr<RowSource> rows)
{
    m_data = std::move(rows);
    return *this;
}

Report& Report::setData(QSqlQuery query)
{
    return setData(std::make_shared<SqlRowSource>(std::move(query)));
}

Report& Report::setVariable(const QString& name, const QString& value)
{
    // Names are stored lower-cased, and Record::variable lowers the name it looks up, so names
    // match case-insensitively.
    m_variables.insert(name.toLower(), value);
    return *this;
}

ReportObject* Report::find(const QString& name) const
{
    for (const auto& b : m_bands)
        if (b)
            if (ReportObject* o = b->find(name)) return o;
    for (const Group& g : m_groups) {
        if (g.header)
            if (ReportObject* o = g.header->find(name)) return o;
        if (g.footer)
            if (ReportObject* o = g.footer->find(name)) return o;
    }
    return nullptr;
}

QSizeF Report::paperSize() const
{
    const double longer = qMax(m_paper.width(), m_paper.height());
    const double shorter = qMin(m_paper.width(), m_paper.height());
    // Landscape puts the longer side across: 210 × 297 becomes 297 × 210.
    if (m_landscape) return QSizeF(longer, shorter);
    // A custom size given wider than tall stays as given.
    return m_paper.width() > m_paper.height() ? m_paper : QSizeF(shorter, longer);
}

Band* Report::bandOf(Band::Type type) const
{
    // Null when no band of this type was requested; group types are never stored here, because
    // band() routes them to groups.
    return m_bands[type].get();
}

} // namespace report

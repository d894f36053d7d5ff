/*
 * Shows a caller's data set in a table view through a formatting proxy, with a one-row footer
 * table beneath it. The proxy's fields list maps each view column to a field name, and formats,
 * alignments and the editable set are keyed by those names. Because of that, setFormat,
 * setAlignment and setEditable take effect whether they are called before or after setDataSet.
 * Footer column widths follow the view's header, and setFooter widens view columns to fit totals.
 * text and rowCount fetch lazily loaded rows before they answer.
 */
#include "reports/StatsGrid.h"

#include "platform/DataSet.h"
#include "platform/DataSetModel.h"
#include "reports/StatsCommon.h"

#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

// Only the display and alignment roles of listed fields are overridden; every other role passes
// through. A format receives the edit-role value, the stored value, not the source's display text.
class StatsGrid::Formatting : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        // A column beyond fields gets an empty name and so normally matches no entry.
        const QString field = fieldOf(index.column());
        if (role == Qt::DisplayRole && formats.contains(field))
            return formats.value(field)(QIdentityProxyModel::data(index, Qt::EditRole));
        if (role == Qt::TextAlignmentRole && alignments.contains(field)) return int(alignments.value(field));
        return QIdentityProxyModel::data(index, role);
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        Qt::ItemFlags f = QIdentityProxyModel::flags(index);
        // Editability is an allow-list: the source model is made editable, and here every column
        // not named with setEditable loses the flag.
        if (!editable.contains(fieldOf(index.column()))) f &= ~Qt::ItemIsEditable;
        return f;
    }
    QString fieldOf(int column) const { return fields.value(column); }

    QStringList fields;
    QHash<QString, StatsGrid::Format> formats;
    QHash<QString, Qt::Alignment> alignments;
    QSet<QString> editable;
};

StatsGrid::StatsGrid(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_view = new QTableView(this);
    m_footer = new QTableWidget(1, 0, this);
    m_footer->horizontalHeader()->hide();
    m_footer->verticalHeader()->hide();
    m_footer->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // One default row height plus 4 pixels, with the vertical scroll bar off, so the footer shows
    // exactly one line.
    m_footer->setFixedHeight(m_footer->verticalHeader()->defaultSectionSize() + 4);
    m_footer->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(m_view);
    layout->addWidget(m_footer);
    // The footer's cells stay under their columns.
    connect(m_view->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int column, int, int size) { m_footer->setColumnWidth(column, size); });
    // The proxy starts without a source; setDataSet attaches one, so formats can be registered
    // first.
    m_proxy = new Formatting(this);
}

StatsGrid::~StatsGrid() = default;

void StatsGrid::setDataSet(TDataSet* ds, const QStringList& fields, const QStringList& titles)
{
    // Titles pair with fields by index, so titles must not outnumber fields. A name the data set
    // lacks is skipped.
    for (int i = 0; i < titles.size(); ++i)
        if (TDataSet::Field* f = ds->field(fields[i])) f->label = titles[i];
    // The model is built over the data set of the first call only; later calls change labels,
    // column list and footer width but keep that model.
    if (!m_model) {
        m_model = new DataSetModel(ds, this);
        m_model->setEditable(true);
        m_model->setColumnOrder(fields);
        m_proxy->setSourceModel(m_model);
        m_view->setModel(m_proxy);
    }
    m_proxy->fields = fields;
    m_footer->setColumnCount(int(fields.size()));
    // Zero width hides the row-number column.
    m_view->verticalHeader()->setFixedWidth(0);
    m_footer->setContentsMargins(0, 0, 0, 0);
    m_view->resizeColumnsToContents();
    updateGeometry();
    // A window already shown grows to its first content once; later fillings
    // leave the size the user chose. A window not yet shown takes its size
    // from the hint when it is shown.
    if (!m_fitted && window() != this && window()->isVisible()) window()->adjustSize();
    // Becomes true at the first call made while the window is visible and stays true.
    m_fitted = m_fitted || window()->isVisible();
}

QSize StatsGrid::sizeHint() const
{
    constexpr int kMostRows = 32;
    const int frame = 2 * m_view->frameWidth();
    int width = frame + m_view->verticalHeader()->width() + m_view->verticalScrollBar()->sizeHint().width();
    for (int c = 0; c < m_view->horizontalHeader()->count(); ++c) width += m_view->columnWidth(c);
    // While more rows can still be fetched, a full 32 is assumed. Otherwise the held count is
    // clamped to 1..32, so an empty set still gets room for one row and 10 rows get 10.
    const int held = m_proxy->canFetchMore({}) ? kMostRows : m_proxy->rowCount();
    const int rows = qMin(kMostRows, qMax(1, held));
    const int height = frame + m_view->horizontalHeader()->sizeHint().height() +
                       rows * m_view->verticalHeader()->defaultSectionSize() + m_footer->height() +
                       m_view->horizontalScrollBar()->sizeHint().height();
    // Never smaller than the hint the layout itself gives.
    return QSize(qMax(width, QWidget::sizeHint().width()), qMax(height, QWidget::sizeHint().height()));
}

// A second call for the same field replaces the earlier format.
void StatsGrid::setFormat(const QString& field, Format format) { m_proxy->formats.insert(field, std::move(format)); }
void StatsGrid::setAlignment(const QString& field, Qt::Alignment a) { m_proxy->alignments.insert(field, a); }
void StatsGrid::setEditable(const QString& field) { m_proxy->editable.insert(field); }

void StatsGrid::setFooter(const QStringList& texts)
{
    // A column sized to its cells may be narrower than its total ("100.0"
    // under shares of one digit read "10…"): it widens to show the total whole.
    const int margins = 2 * (m_footer->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_footer) + 1) + 2;
    // Texts beyond the footer's column count are dropped. Columns only widen here, and each
    // widening also resizes the footer through sectionResized.
    for (int i = 0; i < texts.size() && i < m_footer->columnCount(); ++i) {
        auto* item = new QTableWidgetItem(texts[i]);
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_footer->setItem(0, i, item);
        const int needed = m_footer->fontMetrics().horizontalAdvance(texts[i]) + margins;
        if (m_view->columnWidth(i) < needed) m_view->setColumnWidth(i, needed);
    }
    updateGeometry();
}

QStringList StatsGrid::footer() const
{
    QStringList t;
    // An empty footer cell gives an empty string, so the list has one entry per column.
    for (int i = 0; i < m_footer->columnCount(); ++i) t << (m_footer->item(0, i) ? m_footer->item(0, i)->text() : QString());
    return t;
}

QString StatsGrid::text(int row, int column) const
{
    while (m_proxy->canFetchMore({}) && row >= m_proxy->rowCount()) m_proxy->fetchMore({});
    return m_proxy->index(row, column).data(Qt::DisplayRole).toString();
}

int StatsGrid::rowCount() const
{
    while (m_proxy->canFetchMore({})) m_proxy->fetchMore({});
    return m_proxy->rowCount();
}

namespace Stats {

QString groupedNumber(const QVariant& v)
{
    if (v.isNull() || v.toString().isEmpty()) return {};
    // Rounds halves away from zero: 2.5 gives "3" and 1234.4 gives "1,234".
    return grouped(qint64(std::llround(v.toDouble())));
}

QString oneDecimal(const QVariant& v)
{
    if (v.isNull() || v.toString().isEmpty()) return {};
    // Fixed notation with one decimal: 23.26 gives "23.3". Unlike blankZero, 0 gives "0.0", not an
    // empty cell.
    return QString::number(v.toDouble(), 'f', 1);
}

} // namespace Stats

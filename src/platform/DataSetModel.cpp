#include "platform/DataSetModel.h"

#include "platform/DataSet.h"
#include "platform/Sql.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QBrush>
#include <QColor>
#include <QCoreApplication>
#include <QKeyEvent>

namespace {

// Ctrl+End in a grid goes to the last row of its list, not to the last row
// read so far: before the view takes the key, the data set counts its rows
// and stands in the unread ones, each read a page at a time when shown. One
// filter on the application serves every grid over a data set, whatever
// proxies lie between.
class EndKeyFilter : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_End || !(key->modifiers() & Qt::ControlModifier)) return false;
        const auto* view = qobject_cast<QAbstractItemView*>(watched);
        QAbstractItemModel* model = view ? view->model() : nullptr;
        while (auto* proxy = qobject_cast<QAbstractProxyModel*>(model)) model = proxy->sourceModel();
        if (auto* rows = qobject_cast<DataSetModel*>(model)) rows->fetchToEnd();
        return false;
    }
};

void watchEndKey()
{
    static bool installed = false;
    if (installed || !QCoreApplication::instance()) return;
    installed = true;
    QCoreApplication::instance()->installEventFilter(new EndKeyFilter(QCoreApplication::instance()));
}

} // namespace

DataSetModel::DataSetModel(TDataSet* ds, QObject* parent) : QAbstractTableModel(parent), m_ds(ds)
{
    watchEndKey();
    m_initialOrder = ds->orderBy();
    rebuildColumns();
    connect(ds, &TDataSet::reset, this, [this] { resetAll(); });
    connect(ds, &TDataSet::rowsInserted, this, [this](int first, int count) {
        if (first != m_rows) {
            resetAll();
            return;
        }
        // Views may ask for more rows while they take in these; they get
        // them once this insertion is complete.
        m_inserting = true;
        beginInsertRows({}, first, first + count - 1);
        m_rows = m_ds->fetchedCount();
        endInsertRows();
        m_inserting = false;
    });
    connect(ds, &TDataSet::rowRemoved, this, [this](int row) {
        beginRemoveRows({}, row, row);
        m_rows = m_ds->fetchedCount();
        endRemoveRows();
    });
    connect(ds, &TDataSet::rowChanged, this, [this](int row) {
        if (row >= 0 && row < m_rows && !m_columns.isEmpty())
            emit dataChanged(index(row, 0), index(row, m_columns.size() - 1));
    });
}

void DataSetModel::resetAll()
{
    m_inserting = true;
    beginResetModel();
    rebuildColumns();
    endResetModel();
    m_inserting = false;
}

void DataSetModel::rebuildColumns()
{
    m_columns.clear();
    if (!m_ds) return;
    const auto& f = m_ds->fields();
    if (!m_order.isEmpty()) {
        for (const QString& name : m_order)
            if (const int i = m_ds->fieldIndex(name); i >= 0) m_columns.push_back(i);
    } else {
        for (int i = 0; i < f.size(); ++i)
            if (f[i].visible) m_columns.push_back(i);
    }
    m_rows = m_ds->Active() ? m_ds->fetchedCount() : 0;
}

int DataSetModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_rows; }
int DataSetModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_columns.size()); }
int DataSetModel::fieldOf(int column) const { return column >= 0 && column < m_columns.size() ? m_columns[column] : -1; }

QVariant DataSetModel::data(const QModelIndex& index, int role) const
{
    if (!m_ds || !index.isValid() || index.row() >= m_rows) return {};
    const int f = fieldOf(index.column());
    if (f < 0) return {};
    const bool box = isCheckBox(f);
    if (box && role == Qt::CheckStateRole)
        return Sql::toInt(m_ds->valueAt(index.row(), f)) != 0 ? Qt::Checked : Qt::Unchecked;
    if (box && role == Qt::DisplayRole) return {};
    if (role == Qt::DisplayRole) return m_ds->displayTextAt(index.row(), f);
    if (role == Qt::EditRole) return m_ds->valueAt(index.row(), f);
    if (role == Qt::BackgroundRole && m_rowColour) return m_rowColour(index.row());
    // Text over a dark row colour is white, so that it stays readable.
    if (role == Qt::ForegroundRole && m_rowColour) {
        const QVariant back = m_rowColour(index.row());
        if (back.canConvert<QColor>() && back.value<QColor>().isValid())
            return QColor(back.value<QColor>().lightness() < 128 ? Qt::white : Qt::black);
    }
    return {};
}

// A check box column shows its value as the box alone, without text.
bool DataSetModel::isCheckBox(int field) const { return m_checkBoxes && m_ds->fields()[field].type == QMetaType::Bool; }

QVariant DataSetModel::currentRowDisplay(int column) const
{
    const int f = fieldOf(column);
    if (!m_ds || f < 0 || isCheckBox(f)) return {};
    return m_ds->displayText(f);
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || !m_ds) return QAbstractTableModel::headerData(section, orientation, role);
    const int f = fieldOf(section);
    if (f < 0) return {};
    const auto& fld = m_ds->fields()[f];
    if (role == Qt::DisplayRole) return fld.label.isEmpty() ? fld.name : fld.label;
    if (role == WidthRole) return fld.width;
    return {};
}

void DataSetModel::setColumnOrder(const QStringList& fieldNames)
{
    beginResetModel();
    m_order = fieldNames;
    rebuildColumns();
    endResetModel();
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    const int field = fieldOf(index.column());
    if (m_editable && writable(field)) f |= Qt::ItemIsEditable;
    return f;
}

// A check box is changed by its window's click handler (which asks its
// question and keeps dependent fields right), never typed into.
bool DataSetModel::writable(int field) const
{
    return m_ds && field >= 0 && !m_ds->fields()[field].calculated && !m_ds->fields()[field].readOnly &&
           !isCheckBox(field);
}

bool DataSetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const int f = fieldOf(index.column());
    if (!m_editable || role != Qt::EditRole || !writable(f)) return false;
    const bool pending = m_ds->state() == TDataSet::State::Edit || m_ds->state() == TDataSet::State::Insert;
    if (pending && m_ds->RecNo() != index.row()) m_ds->Post();
    if (m_ds->RecNo() != index.row() && !m_ds->MoveTo(index.row())) return false;
    // An emptied cell stores no value rather than an empty text.
    m_ds->setValue(m_ds->fields()[f].name,
                   value.typeId() == QMetaType::QString && value.toString().isEmpty() ? QVariant() : value);
    return true;
}

bool DataSetModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && !m_inserting && m_ds && m_ds->Active() && m_ds->canFetchMore();
}

void DataSetModel::fetchMore(const QModelIndex& parent)
{
    if (canFetchMore(parent)) m_ds->fetchMore(256);
}

void DataSetModel::fetchToEnd()
{
    // Counted by the database: the rows past those read become placeholders,
    // so the last page alone is read to show the end. A row being added
    // stays the last row until it is written.
    if (canFetchMore({}) && m_ds->state() != TDataSet::State::Insert) m_ds->RecordCount();
}

void DataSetModel::sortByTitle(int column)
{
    const int f = fieldOf(column);
    if (!m_ds || f < 0) return;
    const TDataSet::Field& field = m_ds->fields()[f];
    const QString name = field.calculated ? m_sortKeys.value(field.name) : field.name;
    if (name.isEmpty()) return;
    if (column != m_sortColumn) {
        m_sortColumn = column;
        m_sortStep = 0;
    }
    m_sortStep = (m_sortStep + 1) % 3;
    QString order = m_initialOrder;
    if (m_sortStep == 1) order = name + QStringLiteral(" ASC");
    else if (m_sortStep == 2) order = name + QStringLiteral(" DESC");
    const bool active = m_ds->Active();
    m_ds->Close();
    m_ds->setOrderBy(order);
    if (active) m_ds->Open();
}

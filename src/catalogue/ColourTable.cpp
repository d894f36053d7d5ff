/*
 * Sets up the colour table's grid. It adds a text-less "colour" column, renames headings on every
 * table reset and paints each row from its stored colorCD through LabelSheet::fromWindows. The
 * colorCD column becomes a one-digit swatch, and new rows are refused. A double click turns the
 * picked colour back into a Windows value with toWindows and posts it. ResetClick rewrites the
 * whole table in SQL and then reopens the data set, so the grid reloads.
 */
#include "catalogue/ColourTable.h"

#include "catalogue/LabelSheet.h"
#include "data/U_DM.h"
#include "platform/DataSet.h"
#include "platform/DataSetModel.h"
#include "platform/Dialogs.h"
#include "platform/ScopeGuard.h"
#include "platform/Sql.h"

#include <QHeaderView>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>

namespace {

// Paints a cell in its row's colour without its text.
class SwatchDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // Only the background, which is the row colour from the model, is painted; the stored
        // number never shows as text.
        option->text.clear();
    }
};

} // namespace

ColourTable::ColourTable(TDM& dm, QTableView* view, DataSetModel* model)
    : QObject(view), m_dm(dm), m_view(view), m_model(model)
{
    TDataSet& table = *m_dm.colorTbl;
    // The field is defined only when missing, so building this object again on the same data set
    // does not define it twice.
    if (!table.hasField(QStringLiteral("colour"))) {
        table.defineCalculated(QStringLiteral("colour"), [](const TDataSet&) { return QString(); }, QStringLiteral("色"), 6);
    }
    // The stored fields are known once the table is open.
    const auto titles = [this] {
        TDataSet& t = *m_dm.colorTbl;
        if (TDataSet::Field* f = t.field(QStringLiteral("ID"))) f->label = QStringLiteral("CD");
        // The swatch column is one digit wide: it has no heading, where
        // its field name, cut to that width, read "lorC".
        if (TDataSet::Field* f = t.field(QStringLiteral("colorCD"))) {
            f->width = 1;
            f->label = QStringLiteral(" ");
        }
    };
    // Applied now and again on every reset, so the headings survive a reopen such as ResetClick's.
    titles();
    connect(&table, &TDataSet::reset, this, titles);
    // The table always holds its 21 codes: a new row is dropped unseen.
    table.setBeforeInsert([](TDataSet&) { return false; });
    // A null colorCD gives no row colour; otherwise the value is decoded, e.g. 255 gives pure red
    // (255, 0, 0).
    m_model->setRowColour([this](int row) -> QVariant {
        const TDataSet& t = *m_dm.colorTbl;
        const QVariant v = t.valueAt(row, t.fieldIndex(QStringLiteral("colorCD")));
        return v.isNull() ? QVariant() : QVariant(LabelSheet::fromWindows(v.toLongLong()));
    });
    // The selection stays in the first column.
    connect(m_view, &QTableView::clicked, this, [this](const QModelIndex& index) {
        // A click in another column moves the current cell back to column 0 of the same row.
        if (index.column() != 0) m_view->setCurrentIndex(m_model->index(index.row(), 0));
    });
    connect(m_view, &QTableView::doubleClicked, this, &ColourTable::DoubleClick);
    // Columns can change on a model reset, so widths and swatch delegates are set again.
    connect(m_model, &QAbstractItemModel::modelReset, this, &ColourTable::fitColumns);
    fitColumns();
    m_reset = new QPushButton(QStringLiteral("既定色に戻す"), view->parentWidget());
    m_reset->setAutoDefault(false);
    connect(m_reset, &QPushButton::clicked, this, &ColourTable::ResetClick);
}

void ColourTable::fitColumns()
{
    const int swatch = m_view->fontMetrics().horizontalAdvance(u'0');
    for (int column = 0; column < m_model->columnCount(); ++column) {
        const int field = m_model->fieldOf(column);
        if (field >= 0 && m_dm.colorTbl->fields()[field].name == QStringLiteral("colorCD")) {
            // A delegate is installed only when the column has none, so repeated resets do not
            // pile up new delegates on the view.
            if (!m_view->itemDelegateForColumn(column))
                m_view->setItemDelegateForColumn(column, new SwatchDelegate(m_view));
            // The swatch column is as wide as one '0' of the view's font.
            m_view->horizontalHeader()->resizeSection(column, swatch);
        } else {
            m_view->resizeColumnToContents(column);
        }
    }
}

void ColourTable::DoubleClick()
{
    TDataSet& table = *m_dm.colorTbl;
    // Without a current row there is nothing to recolour.
    if (table.RecNo() < 0) return;
    QColor colour = LabelSheet::fromWindows(table.value(QStringLiteral("colorCD")).toLongLong());
    // A cancelled dialog or an invalid colour leaves the row untouched.
    if (!Dialogs::chooseColor(colour) || !colour.isValid()) return;
    table.setValue(QStringLiteral("colorCD"), LabelSheet::toWindows(colour));
    // A colour that cannot be stored is not left pending in the table.
    ScopeGuard cancel([&table] { table.Cancel(); });
    // If Post leaves by an exception, the guard cancels the edit; dismiss keeps a successful post.
    table.Post();
    cancel.dismiss();
}

void ColourTable::ResetClick()
{
    if (!Dialogs::ask(QStringLiteral("実行しますか"), Dialogs::Icon::Warning)) return;
    QSqlDatabase db = m_dm.mainDb();
    // The delete and every insert run in one transaction, committed after the last insert.
    Sql::Transaction tx(db);
    Sql::exec(db, QStringLiteral("DELETE FROM ColorTbl"));
    // IDs run from 0 to LabelColors.size() - 1, each stored as its Windows value.
    for (int id = 0; id < int(m_dm.LabelColors.size()); ++id)
        Sql::exec(db, QStringLiteral("INSERT INTO ColorTbl (ID, colorCD) VALUES (?, ?)"),
                  {id, LabelSheet::toWindows(m_dm.LabelColors[size_t(id)])});
    tx.commit();
    // The rows were changed in SQL, not through the data set, so it is closed and reopened to
    // reload them.
    m_dm.colorTbl->Close();
    m_dm.colorTbl->Open();
}

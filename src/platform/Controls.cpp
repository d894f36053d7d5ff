/*
 * Small stateless helpers that windows apply to their own controls. Only stretchColumn leaves
 * anything behind: connections on the grid's model that reapply its column sizing. focusSelected
 * builds on selectText, setting the focus before it selects.
 */
#include "platform/Controls.h"

#include <QAbstractItemModel>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTableView>
#include <utility>

namespace Controls {

QString navigatorTip(const QString& symbol)
{
    // Two different minus signs, the full-width one and the mathematical one, both give the same
    // tip.
    static const std::pair<const char*, const char*> tips[] = {
        {"|◀", "先頭"}, {"◀", "前へ"}, {"▶", "次へ"}, {"▶|", "最後"}, {"＋", "追加"},
        {"－", "削除"}, {"−", "削除"},  {"▲", "編集"}, {"✓", "保存"}, {"✕", "取消"},
    };
    for (const auto& [text, tip] : tips)
        if (symbol == QString::fromUtf8(text)) return QString::fromUtf8(tip);
    return {};
}

void stretchColumn(QTableView* grid, const QString& title)
{
    // The lambda captures the grid and the title by value so that the connections below can rerun
    // it. A title found in no header lets the last section stretch instead.
    auto fit = [grid, title] {
        QAbstractItemModel* model = grid->model();
        if (!model) return;
        QHeaderView* header = grid->horizontalHeader();
        bool found = false;
        for (int c = 0; c < model->columnCount(); ++c) {
            const bool stretch = model->headerData(c, Qt::Horizontal).toString() == title;
            found = found || stretch;
            header->setSectionResizeMode(c, stretch ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
        }
        header->setStretchLastSection(!found);
    };
    // The connections are made to the model the grid has at this call. Their context object is the
    // grid, so they end with it.
    if (QAbstractItemModel* model = grid->model()) {
        QObject::connect(model, &QAbstractItemModel::modelReset, grid, fit);
        QObject::connect(model, &QAbstractItemModel::headerDataChanged, grid, fit);
    }
    fit();
}

QWidget* nextEnabled(const QList<QWidget*>& order, const QWidget* from, bool wrap)
{
    const qsizetype at = order.indexOf(const_cast<QWidget*>(from));
    if (at < 0) return nullptr;
    // With wrap the search may visit every other control once; without it, only those after
    // `from`. Example: with 4 controls and `from` at index 3, wrap checks 0, 1 and 2, and no wrap
    // checks none and returns nullptr.
    const qsizetype steps = wrap ? order.size() - 1 : order.size() - 1 - at;
    for (qsizetype step = 1; step <= steps; ++step) {
        QWidget* w = order[(at + step) % order.size()];
        if (w->isEnabled()) return w;
    }
    return nullptr;
}

void noDefaultButtons(QWidget* root)
{
    for (QPushButton* b : root->findChildren<QPushButton*>()) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
}

void selectText(QWidget* w)
{
    if (auto* box = qobject_cast<QLineEdit*>(w)) {
        box->selectAll();
    } else if (auto* spin = qobject_cast<QAbstractSpinBox*>(w)) {
        spin->selectAll();
    } else if (auto* list = qobject_cast<QComboBox*>(w); list && list->isEditable() && list->lineEdit()) {
        list->lineEdit()->selectAll();
    }
}

void focusSelected(QWidget* w)
{
    if (!w) return;
    // The focus first: leaving the box before may write its row and show
    // the boxes again, which would drop a selection made earlier.
    w->setFocus();
    selectText(w);
    // On a page that scrolls (a small screen), the box comes into view.
    for (QWidget* up = w->parentWidget(); up; up = up->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(up)) area->ensureWidgetVisible(w);
}

} // namespace Controls

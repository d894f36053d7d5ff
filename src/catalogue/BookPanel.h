#pragma once
// The field panel of the book window's registration page: one data-aware
// control per book column, laid out as on the page, with the Enter order,
// the focus colours and the colour swatch beside the colour code.
#include "catalogue/DataBinder.h"

#include <QHash>
#include <QList>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class TDataSet;

class BookPanel : public QWidget {
    Q_OBJECT
public:
    BookPanel(TDataSet& book, QWidget* parent = nullptr);

    QLineEdit* box(const QString& column) const { return m_boxes.value(column); }
    QCheckBox* check(const QString& column) const { return m_checks.value(column); }
    QComboBox* list(const QString& column) const { return m_lists.value(column); }
    QPlainTextEdit* memo() const { return m_memo; }
    QFrame* swatch() const { return m_swatch; }
    QLabel* colourNote() const { return m_colourNote; }
    DataBinder& binder() { return *m_binder; }
    // The controls in the order Enter moves through them.
    const QList<QWidget*>& enterOrder() const { return m_order; }
    // The control Enter moves to from `w`: the next one switched on.
    QWidget* nextAfter(QWidget* w) const;

    // Fills a code list from a master table: code and name per item.
    void fillList(const QString& column, TDataSet& master, const QString& codeField, const QString& nameField);
    // Paints a box for having or losing the focus.
    void paintFocus(QWidget* w, bool focused);
    // Greys the book-number box while it cannot be changed.
    void setNumberEditable(bool editable);

private:
    QLineEdit* addBox(const QString& column, int maxLength, DataBinder::Kind kind = DataBinder::Kind::Text);
    void build();

    DataBinder* m_binder;
    QHash<QString, QLineEdit*> m_boxes;
    QHash<QString, QCheckBox*> m_checks;
    QHash<QString, QComboBox*> m_lists;
    QPlainTextEdit* m_memo = nullptr;
    QFrame* m_swatch = nullptr;
    QLabel* m_colourNote = nullptr;
    QList<QWidget*> m_order;
};

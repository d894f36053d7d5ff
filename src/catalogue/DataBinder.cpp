/*
 * Binds widgets to fields of one data set. Each binding records a widget, a field and a kind. A
 * user change in a widget goes through write into the current row. Every data-set signal (current
 * row, row change, state, reset) repaints all bindings through show. m_writing names the widget
 * whose own change is being written or shown, so that show leaves it alone and a memo's
 * programmatic text change is not written back.
 */
#include "catalogue/DataBinder.h"

#include "platform/ColumnCheck.h"
#include "platform/DataSet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

DataBinder::DataBinder(TDataSet& ds, QObject* parent) : QObject(parent), m_ds(ds)
{
    connect(&ds, &TDataSet::currentChanged, this, &DataBinder::refresh);
    connect(&ds, &TDataSet::rowChanged, this, &DataBinder::refresh);
    connect(&ds, &TDataSet::stateChanged, this, &DataBinder::refresh);
    connect(&ds, &TDataSet::reset, this, &DataBinder::refresh);
}

QVariant DataBinder::valueOf(const QString& text, Kind kind)
{
    // Empty text always becomes a null value, whatever the kind.
    if (text.isEmpty()) return {};
    ColumnCheck::Kind column = ColumnCheck::Kind::Text;
    switch (kind) {
    case Kind::Text: return text;
    case Kind::Integer: column = ColumnCheck::Kind::Integer; break;
    case Kind::Number: column = ColumnCheck::Kind::Number; break;
    case Kind::Date: column = ColumnCheck::Kind::Date; break;
    }
    QVariant v = text;
    // normalise converts v in place; on failure the raw text is kept, e.g. "abc" for an Integer
    // field stays "abc".
    return ColumnCheck::normalise(v, column) ? v : QVariant(text);
}

void DataBinder::setCaption(QWidget* control, const QString& caption)
{
    // Every binding of the control passes the caption to its field.
    for (const Binding& b : m_bindings)
        if (b.widget == control) m_ds.setCaption(b.field, caption);
}

void DataBinder::write(const Binding& b, const QVariant& value)
{
    // With the data set closed or no current row, the change is dropped.
    if (!m_ds.Active() || m_ds.RecNo() < 0) return;
    // setValue makes the data set signal a refresh; marking the widget lets show skip it, so the
    // box the user is typing in is not rewritten.
    m_writing = b.widget;
    m_ds.setValue(b.field, value);
    m_writing = nullptr;
}

void DataBinder::bind(QLineEdit* box, const QString& field, Kind kind)
{
    m_bindings.append({box, field, kind});
    // The lambda captures a copy of the binding, including its QPointer to the widget.
    const Binding b = m_bindings.last();
    // textEdited fires only on user edits, not on show's setText, so showing a row never writes it
    // back.
    connect(box, &QLineEdit::textEdited, this, [this, b](const QString& text) { write(b, valueOf(text, b.kind)); });
    show(b);
}

void DataBinder::bind(QPlainTextEdit* memo, const QString& field)
{
    m_bindings.append({memo, field, Kind::Text});
    const Binding b = m_bindings.last();
    connect(memo, &QPlainTextEdit::textChanged, this, [this, b, memo] {
        // textChanged also fires on setPlainText, so the write happens only when neither show nor
        // write is in progress.
        if (m_writing == nullptr) write(b, valueOf(memo->toPlainText(), Kind::Text));
    });
    show(b);
}

void DataBinder::bind(QCheckBox* box, const QString& field)
{
    m_bindings.append({box, field, Kind::Integer});
    const Binding b = m_bindings.last();
    // clicked fires only for the user, and the field receives 1 or 0.
    connect(box, &QCheckBox::clicked, this, [this, b](bool on) { write(b, on ? 1 : 0); });
    show(b);
}

void DataBinder::bind(QComboBox* list, const QString& field)
{
    m_bindings.append({list, field, Kind::Text});
    const Binding b = m_bindings.last();
    // The code carried by the chosen item is written, not its caption.
    connect(list, &QComboBox::activated, this, [this, b, list](int index) { write(b, list->itemData(index)); });
    show(b);
}

QWidget* DataBinder::control(const QString& field) const
{
    for (const Binding& b : m_bindings)
        if (b.field.compare(field, Qt::CaseInsensitive) == 0) return b.widget;
    return nullptr;
}

void DataBinder::show(const Binding& b)
{
    if (!b.widget || b.widget == m_writing) return;
    const bool active = m_ds.Active() && m_ds.RecNo() >= 0;
    // Without a current row every control shows empty.
    const QString text = active ? m_ds.text(b.field) : QString();
    if (auto* box = qobject_cast<QLineEdit*>(b.widget)) {
        if (box->text() != text) box->setText(text);
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(b.widget)) {
        // Text is replaced only when it differs, so an unchanged memo keeps its cursor.
        if (memo->toPlainText() != text) {
            // The previous marker is restored because show can run during another control's write.
            QWidget* saved = m_writing;
            m_writing = memo;
            memo->setPlainText(text);
            m_writing = saved;
        }
    } else if (auto* check = qobject_cast<QCheckBox*>(b.widget)) {
        check->setChecked(active && m_ds.asBool(b.field));
    } else if (auto* list = qobject_cast<QComboBox*>(b.widget)) {
        int found = -1;
        // Both values are formatted as Double, so a code stored as a number can match an item
        // carrying it in another form. The last match wins. Empty text, or no match, leaves -1,
        // which clears the list.
        for (int i = 0; i < list->count() && !text.isEmpty(); ++i)
            if (TDataSet::formatDisplay(list->itemData(i), QMetaType::Double) ==
                TDataSet::formatDisplay(m_ds.value(b.field), QMetaType::Double))
                found = i;
        list->setCurrentIndex(found);
    }
}

void DataBinder::refresh()
{
    for (const Binding& b : m_bindings) show(b);
}

#pragma once
// Data-aware controls: line edits, memos, check boxes and code lists that
// show a field of a data set's current row and write what the user changes
// into the row's edit buffer (which puts the row into edit mode).
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QWidget;
class TDataSet;

class DataBinder : public QObject {
    Q_OBJECT
public:
    // How typed text becomes a value: kept as text, a whole number, a number
    // or a date ("2000/01/01" or "2000-01-01"). Empty text is an empty value;
    // text that is not a number or date is kept as typed, so that the data
    // set refuses it when the row is posted and the box still shows it.
    enum class Kind { Text, Integer, Number, Date };

    explicit DataBinder(TDataSet& ds, QObject* parent = nullptr);

    void bind(QLineEdit* box, const QString& field, Kind kind = Kind::Text);
    void bind(QPlainTextEdit* memo, const QString& field);
    void bind(QCheckBox* box, const QString& field);
    // A list whose items carry the codes of the field as their data.
    void bind(QComboBox* list, const QString& field);

    // The caption the window shows beside a bound control: a refused value
    // of its field is reported under this name.
    void setCaption(QWidget* control, const QString& caption);

    // Shows the current row in every control.
    void refresh();
    // The control bound to a field, nullptr when none.
    QWidget* control(const QString& field) const;

    static QVariant valueOf(const QString& text, Kind kind);

private:
    struct Binding {
        QPointer<QWidget> widget;
        QString field;
        Kind kind = Kind::Text;
    };
    void write(const Binding& b, const QVariant& value);
    void show(const Binding& b);

    TDataSet& m_ds;
    QList<Binding> m_bindings;
    QWidget* m_writing = nullptr;   // the control whose change is being written
};

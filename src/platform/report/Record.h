#pragma once
// The current row as a template's computed texts and conditions see it.
#include <QHash>
#include <QString>
#include <QVariant>
#include <QVector>

namespace report {

class Record {
public:
    Record(const QHash<QString, int>* index, const QVector<QVariant>* values, const QHash<QString, QString>* variables)
        : m_index(index), m_values(values), m_variables(variables) {}

    // A field of the row (case-insensitive); null when absent.
    QVariant value(const QString& field) const;
    // The same as the report prints it: dates as yyyy/MM/dd, whole numbers without decimals.
    QString text(const QString& field) const;
    // A report variable (setVariable), such as the organisation name "meisyou".
    QString variable(const QString& name) const { return m_variables->value(name.toLower()); }
    bool isEmpty() const { return m_values->isEmpty(); }

    // How the report prints a value.
    static QString format(const QVariant& v);

private:
    const QHash<QString, int>* m_index;
    const QVector<QVariant>* m_values;
    const QHash<QString, QString>* m_variables;
};

} // namespace report

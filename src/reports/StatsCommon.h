#pragma once
// Small pieces the statistics windows share: the period pickers, numbers
// with digit grouping, and statements on the main database with bound values.
#include <QDate>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantMap>

class QDateEdit;
class QHBoxLayout;
class QWidget;

namespace Stats {

// A date picker showing yyyy/MM/dd with a calendar popup.
QDateEdit* datePicker(QWidget* parent);
// "<label> [from] ～ [to]" on one line.
QHBoxLayout* periodRow(QWidget* parent, const QString& label, QDateEdit* from, QDateEdit* to);

// 1234567 -> "1,234,567".
QString grouped(qint64 n);
// Blank for zero or empty, else the whole number.
QString blankZero(const QVariant& v);

// Prepares, binds and runs a statement forward-only; throws Sql::Error.
QSqlQuery run(QSqlDatabase db, const QString& sql, const QVariantMap& values);

} // namespace Stats

#include "reports/StatsCommon.h"

#include "platform/Sql.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QSqlError>
#include <cmath>

namespace Stats {

QDateEdit* datePicker(QWidget* parent)
{
    auto* d = new QDateEdit(parent);
    d->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    d->setCalendarPopup(true);
    return d;
}

QHBoxLayout* periodRow(QWidget* parent, const QString& label, QDateEdit* from, QDateEdit* to)
{
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(label, parent));
    row->addWidget(from);
    row->addWidget(new QLabel(QStringLiteral("～"), parent));
    row->addWidget(to);
    row->addStretch();
    return row;
}

QString grouped(qint64 n)
{
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::DefaultNumberOptions);
    return c.toString(n);
}

QString blankZero(const QVariant& v)
{
    if (v.isNull() || v.toString().isEmpty()) return {};
    const qint64 n = qint64(std::trunc(v.toDouble()));
    return n == 0 ? QString() : QString::number(n);
}

QSqlQuery run(QSqlDatabase db, const QString& sql, const QVariantMap& values)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql)) throw Sql::Error(q.lastError().text() + u'\n' + sql);
    for (auto it = values.begin(); it != values.end(); ++it) q.bindValue(it.key(), it.value());
    if (!q.exec()) throw Sql::Error(q.lastError().text() + u'\n' + sql);
    return q;
}

} // namespace Stats

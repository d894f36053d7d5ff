#include "reports/StatsCommon.h"

#include "data/U_DM.h"
#include "platform/Sql.h"
#include "reports/LedgerWindow.h"

#include <QButtonGroup>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>
#include <QSqlError>
#include <QVBoxLayout>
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

QWidget* periodBox(QWidget* parent, QDateEdit* from, QDateEdit* to)
{
    auto* box = new QGroupBox(QStringLiteral("集計期間"), parent);
    from->setParent(box);
    to->setParent(box);
    box->setLayout(periodRow(box, QString(), from, to));
    return box;
}

QLineEdit* userNumberEdit(QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setMaxLength(5);
    e->setAttribute(Qt::WA_InputMethodEnabled, false);
    return e;
}

QWidget* userRangePanel(QWidget* parent, QLineEdit* from, QLineEdit* to, const QString& hint, const QString& example)
{
    auto* box = new QGroupBox(QStringLiteral("利用者番号の範囲指定"), parent);
    auto* col = new QVBoxLayout(box);
    auto* row = new QHBoxLayout;
    from->setParent(box);
    to->setParent(box);
    row->addWidget(from);
    row->addWidget(new QLabel(QStringLiteral("～"), box));
    row->addWidget(to);
    row->addStretch();
    col->addLayout(row);
    col->addWidget(new QLabel(hint, box));
    col->addWidget(new QLabel(example, box));
    return box;
}

UserRange userRangeControls(QWidget* parent, const QString& hint, const QString& example)
{
    UserRange r;
    r.choice = new QGroupBox(QStringLiteral("利用者番号の指定"), parent);
    auto* row = new QHBoxLayout(r.choice);
    r.group = new QButtonGroup(r.choice);
    const QString items[] = {QStringLiteral("なし"), QStringLiteral("あり")};
    for (int i = 0; i < 2; ++i) {
        auto* b = new QRadioButton(items[i], r.choice);
        r.group->addButton(b, i);
        row->addWidget(b);
    }
    r.from = userNumberEdit(parent);
    r.to = userNumberEdit(parent);
    r.panel = userRangePanel(parent, r.from, r.to, hint, example);
    return r;
}

QString periodText(const QDate& from, const QDate& to) { return Ledger::periodText(from, to); }

QString userRangeText(const QString& from, const QString& to)
{
    return QStringLiteral("生徒番号 %1 ～　%2 ").arg(from, to);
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

QSqlQuery open(TDM& dm, const QString& sql, const QVariantMap& params)
{
    return Ledger::open(dm.mainDb(), dm.DBKind, {sql, params});
}

QString grouped(qint64 n)
{
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::DefaultNumberOptions);   // C omits the grouping by default
    return c.toString(n);
}

QString groupedOrBlank(qint64 n) { return n == 0 ? QString() : grouped(n); }

QString blankZero(const QVariant& v)
{
    if (v.isNull() || v.toString().isEmpty()) return {};
    const qint64 n = qint64(std::trunc(v.toDouble()));
    return n == 0 ? QString() : QString::number(n);
}

} // namespace Stats

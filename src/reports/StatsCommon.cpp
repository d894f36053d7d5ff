#include "reports/StatsCommon.h"

#include "data/U_DM.h"
#include "reports/LedgerWindow.h"

#include <QButtonGroup>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>
#include <QVBoxLayout>

namespace Stats {

QDateEdit* datePicker(QWidget* parent)
{
    auto* d = new QDateEdit(parent);
    d->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    d->setCalendarPopup(true);
    return d;
}

QLineEdit* userNumberEdit(QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setMaxLength(5);
    e->setAttribute(Qt::WA_InputMethodEnabled, false);
    return e;
}

QWidget* periodRow(QWidget* parent, QDateEdit* from, QDateEdit* to)
{
    auto* box = new QGroupBox(QStringLiteral("集計期間"), parent);
    auto* row = new QHBoxLayout(box);
    from->setParent(box);
    to->setParent(box);
    row->addWidget(from);
    row->addWidget(new QLabel(QStringLiteral("～"), box));
    row->addWidget(to);
    row->addStretch();
    return box;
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

QSqlQuery open(TDM& dm, const QString& sql, const QVariantMap& params)
{
    return Ledger::open(dm.mainDb(), dm.DBKind, {sql, params});
}

QString grouped(qint64 n)
{
    QLocale c(QLocale::C);
    c.setNumberOptions({});   // C omits the grouping by default
    return n == 0 ? QString() : c.toString(n);
}

} // namespace Stats

/*
 * Builds the shared inputs of the statistics windows, runs their statements and turns counts and
 * stored numbers into cell and heading text. The widget helpers move the line edits and date
 * pickers they are given into the group box that lays them out, so the caller keeps the pointers
 * while the box owns the widgets. userRangeControls makes the choice box and the range panel as
 * separate widgets, and chosenUserRange later reads the checked id of the choice's button group.
 * Both run and previewWorkTable read forward-only, so their rows can be walked once.
 */
#include "reports/StatsCommon.h"

#include "data/Regist.h"
#include "data/U_DM.h"
#include "platform/BusyProgress.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/Progress.h"
#include "platform/Sql.h"
#include "platform/report/Report.h"
#include "platform/report/SqlRowSource.h"
#include "reports/LedgerQuery.h"

#include <QButtonGroup>
#include <QDateEdit>
#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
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
    // The pickers are moved into the box before the layout takes them, so they are destroyed with
    // the box whatever parent they were created under.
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
        // Ids follow the order of items, so id 1 is "あり". No button is checked here, so until the
        // caller checks one, checkedId is -1 and chosenUserRange yields the whole range.
        r.group->addButton(b, i);
        row->addWidget(b);
    }
    // Created under parent and then moved into the panel's box by userRangePanel.
    r.from = userNumberEdit(parent);
    r.to = userNumberEdit(parent);
    r.panel = userRangePanel(parent, r.from, r.to, hint, example);
    return r;
}

std::pair<QString, QString> chosenUserRange(const QButtonGroup* choice, const QLineEdit* from, const QLineEdit* to)
{
    // Any other id, including -1 when nothing is checked, gives kAllFrom..kAllTo. The typed texts
    // are returned as they stand, even when empty.
    if (choice->checkedId() == 1) return {from->text(), to->text()};
    return {kAllFrom, kAllTo};
}

RunClose runCloseButtons(QDialog* dialog, const QString& runCaption)
{
    RunClose b;
    b.row = new QHBoxLayout;
    b.run = new QPushButton(runCaption, dialog);
    b.close = new QPushButton(QStringLiteral("閉じる(&C)"), dialog);
    for (QPushButton* button : {b.run, b.close}) {
        // Enter belongs to the focus move, never to a button.
        button->setAutoDefault(false);
        b.row->addWidget(button);
    }
    QObject::connect(b.close, &QPushButton::clicked, dialog, &QDialog::reject);
    // Slots run in the order they were connected, so whatever the caller connects to run
    // afterwards runs after this wait.
    QObject::connect(b.run, &QPushButton::clicked, dialog, [] { waitUntilIdle(); });
    return b;
}

QVariantMap periodOnlyDefaults(TDM& dm)
{
    return {{QStringLiteral("D1"), dm.headValue(QStringLiteral("date1"))},
            {QStringLiteral("D2"), dm.headValue(QStringLiteral("date2"))}};
}

void loadPeriodOrToday(const Regist& row, QDateEdit* from, QDateEdit* to)
{
    const QDate today = Clock::today();
    // Each picker falls back to today on its own: a valid D(1) with an invalid D(2) keeps D(1) and
    // shows today as the end.
    from->setDate(row.D(1).isValid() ? row.D(1) : today);
    to->setDate(row.D(2).isValid() ? row.D(2) : today);
}

void saveRemembered(Regist& row)
{
    try {
        row.save();
    } catch (const Sql::Error& e) {
        Dialogs::error(e.message());
    }
}

void previewWorkTable(TDM& dm, report::Report& r, const QString& sql, QWidget* parent)
{
    // The heading is set before the statement runs, so it is set even when the statement fails and
    // no report is shown.
    dm.frxHead(r);
    QSqlQuery q(dm.hmDb());
    q.setForwardOnly(true);
    if (!q.exec(sql)) return;
    // The query is moved into the row source, which owns it from here.
    r.setData(std::make_shared<report::SqlRowSource>(std::move(q)));
    r.showReport(parent);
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
    // Preparing before binding means a statement that does not parse throws, with its text
    // appended, before any value is bound or the busy indicator appears.
    if (!q.prepare(sql)) throw Sql::Error(q.lastError().text() + u'\n' + sql);
    for (auto it = values.begin(); it != values.end(); ++it) q.bindValue(it.key(), it.value());
    // The indicator lives only across exec and goes away on return as well as on throw.
    BusyProgress busy(db, QStringLiteral("集計しています…"));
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
    // With the default options back, 1234567 reads "1,234,567" and -1234 reads "-1,234".
    c.setNumberOptions(QLocale::DefaultNumberOptions);   // C omits the grouping by default
    return c.toString(n);
}

QString groupedOrBlank(qint64 n) { return n == 0 ? QString() : grouped(n); }

QString blankZero(const QVariant& v)
{
    if (v.isNull() || v.toString().isEmpty()) return {};
    // Truncates toward zero: 12.9 gives "12" and -0.5 gives 0, an empty cell. Text that is not a
    // number converts to 0 and is also blank.
    const qint64 n = qint64(std::trunc(v.toDouble()));
    return n == 0 ? QString() : QString::number(n);
}

QString ndcCodeText(const QVariant& code)
{
    // The comparison is numeric, so -1 stored as an integer, as a real or as the text "-1" all
    // give an empty cell, as does null.
    return code.isNull() || code.toDouble() == -1 ? QString() : report::Record::format(code);
}

} // namespace Stats

/*
 * Deletes loans from the lending register that are no longer flagged as on loan, when their
 * lending or return date, as chosen, falls within a period. Both dates start at today each time
 * the window opens. 実行 asks for confirmation, runs the delete in one transaction and closes the
 * window in any case. On closing, the two dates are left in the TDM as short locale text.
 */
#include "circulation/U_kashiboDEL.h"

#include "data/U_DM.h"
#include "platform/BusyProgress.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/Forms.h"
#include "platform/Mylib.h"
#include "platform/Sql.h"

#include <QButtonGroup>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Dates are shown in the locale's short form, in the question and in the texts left in the TDM.
QString shortDate(const QDate& d) { return QLocale().toString(d, QLocale::ShortFormat); }
} // namespace

TkashiboDEL::TkashiboDEL(TDM& dm, QWidget* parent) : QDialog(parent), m_dm(dm)
{
    setWindowTitle(QStringLiteral("期日の範囲"));
    auto* layout = new QVBoxLayout(this);
    auto* dates = new QHBoxLayout;
    m_from = new QDateEdit(this);
    m_to = new QDateEdit(this);
    for (QDateEdit* e : {m_from, m_to}) e->setCalendarPopup(true);
    dates->addWidget(new QLabel(QStringLiteral("開始期日"), this));
    dates->addWidget(m_from);
    dates->addWidget(new QLabel(QStringLiteral("～"), this));
    dates->addWidget(new QLabel(QStringLiteral("終了期日"), this));
    dates->addWidget(m_to);
    layout->addLayout(dates);

    auto* box = new QGroupBox(QStringLiteral("選択"), this);
    auto* radios = new QHBoxLayout(box);
    m_kind = new QButtonGroup(this);
    // Index 0, lending date, starts checked.
    Forms::addRadios(m_kind, box, radios, {QStringLiteral("貸出日"), QStringLiteral("返却日")}, 0);
    layout->addWidget(box);

    auto* buttons = new QHBoxLayout;
    auto* run = new QPushButton(QStringLiteral("実　　行"), this);
    auto* cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    connect(run, &QPushButton::clicked, this, &TkashiboDEL::RunClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addStretch();
    buttons->addWidget(run);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
}

void TkashiboDEL::FormShow()
{
    m_from->setDate(Clock::today());
    m_to->setDate(Clock::today());
}

void TkashiboDEL::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (Forms::opens(event)) FormShow();
}

void TkashiboDEL::RunClick()
{
    // Index 1 is the return date; anything else deletes by lending date.
    const bool byReturn = m_kind->checkedId() == 1;
    const QString question = m_kind->checkedButton()->text() + QStringLiteral(" ") + shortDate(m_from->date()) +
                             QStringLiteral("～") + shortDate(m_to->date()) + QStringLiteral("までのデータを削除します。");
    if (Dialogs::ask3(question, Dialogs::Icon::Warning) == Dialogs::Answer::Yes) {
        const QString column = byReturn ? QStringLiteral("henkyakubi") : QStringLiteral("kashidashibi");
        // Dates are stored as "yyyy-MM-dd" text: a range of the column
        // itself lets its index find them. Values stored in any other form
        // (numbers sort before text, words after the digits) are still
        // judged by DATE().
        const QString sql = QStringLiteral("delete From kashibo ") +
                            QStringLiteral(" where (kashiFlg <> 1) and (%1>=:PM1 and %1<:PM3 or %1<'0' or %1>=':')"
                                           " and DATE(%1)>=:PM1 and DATE(%1)<=:PM2").arg(column);
        // A year of loans rewrites most pages of the register's indexes.
        BusyProgress busy(m_dm.mainDb(), QStringLiteral("削除しています…"));
        Sql::LargeWriteCache cache(m_dm.mainDb());
        // The delete is committed only if execNamed returns.
        Sql::Transaction tx(m_dm.mainDb());
        // The statement is adapted to the kind of database the TDM reports before it runs.
        Sql::execNamed(m_dm.mainDb(), AdaptSQLToDB(sql, m_dm.DBKind),
                       {{QStringLiteral(":PM1"), Sql::dateValue(m_from->date())},
                        {QStringLiteral(":PM2"), Sql::dateValue(m_to->date())},
                        {QStringLiteral(":PM3"), Sql::dateValue(m_to->date().addDays(1))}});
        tx.commit();
    }
    // The window closes whether the answer was yes or not.
    accept();
}

void TkashiboDEL::done(int result)
{
    // Written on every close, including キャンセル.
    m_dm.RangeFromText = shortDate(m_from->date());
    m_dm.RangeToText = shortDate(m_to->date());
    QDialog::done(result);
}

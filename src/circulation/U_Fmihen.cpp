/*
 * Builds the overdue-loans dialog, where a due date, a user-number range, a letter preamble and a
 * titles choice feed four print buttons. The first opening fills the range from a Regist record.
 * Closing writes the range back and saves the preamble to a memo file in the data folder, and
 * flags make each of these happen once. Each print button prepares and runs the overdue statement
 * with the date and range, lays out the chosen report, then attaches the rows and shows it.
 */
#include "circulation/U_Fmihen.h"

#include "circulation/Overdue.h"
#include "data/Regist.h"
#include "data/U_DM.h"
#include "platform/BusyProgress.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/Forms.h"
#include "platform/Mylib.h"
#include "platform/RichText.h"
#include "platform/Sql.h"
#include "platform/report/Report.h"
#include "circulation/FormParts.h"

#include <QButtonGroup>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextEdit>
#include <QVBoxLayout>

// The preamble editor is filled from the memo file at the end of construction, before the first
// show, so the text saved on the last close is back at once.
TFmihen::TFmihen(TDM& dm, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_date(new QDateEdit(Clock::today(), this)), m_from(new QLineEdit(this)),
      m_to(new QLineEdit(this)), m_preamble(new QTextEdit(this)), m_titles(new QButtonGroup(this)),
      m_titlesBox(new QGroupBox(QStringLiteral("書名の印刷"), this))
{
    setWindowTitle(QStringLiteral("未返却処理"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FormParts::heading(QStringLiteral("図書返却請求"), this), 0, Qt::AlignHCenter);

    auto* inputs = new QGridLayout;
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    inputs->addWidget(new QLabel(QStringLiteral("返却予定日までの未返却図書"), this), 0, 0);
    inputs->addWidget(m_date, 0, 1);
    inputs->addWidget(new QLabel(QStringLiteral("利用者番号の範囲"), this), 1, 0);
    auto* range = new QHBoxLayout;
    m_from->setMaxLength(12);
    m_to->setMaxLength(12);
    range->addWidget(m_from);
    range->addWidget(new QLabel(QStringLiteral("～"), this));
    range->addWidget(m_to);
    inputs->addLayout(range, 1, 1);
    inputs->addWidget(new QLabel(QStringLiteral("請求書前文"), this), 2, 0, Qt::AlignTop);
    m_preamble->setAcceptRichText(true);
    inputs->addWidget(m_preamble, 2, 1);
    layout->addLayout(inputs);
    // Enter in the first range box moves focus to the second. Every button here has auto-default
    // turned off, so Enter never presses a print button.
    connect(m_from, &QLineEdit::returnPressed, m_to, qOverload<>(&QWidget::setFocus));

    auto* titles = new QHBoxLayout(m_titlesBox);
    Forms::addRadios(m_titles, m_titlesBox, titles, {QStringLiteral("する"), QStringLiteral("しない")}, 0);
    layout->addWidget(m_titlesBox);

    auto* buttons = new QGridLayout;
    const QString captions[] = {QStringLiteral("クラス別一覧表(改頁)"), QStringLiteral("クラス別一覧表(連続)"),
                                QStringLiteral("個人別請求書(A5)"), QStringLiteral("期日順一覧表")};
    // Button i prints Kind(i), so the caption order must match the enum order. The grid puts them
    // two per row, at (0,0), (0,1), (1,0) and (1,1), and the close button goes under the last one
    // at (2,1).
    for (int i = 0; i < 4; ++i) {
        m_buttons[i] = new QPushButton(captions[i], this);
        m_buttons[i]->setAutoDefault(false);
        // The dialog filters each print button's events so that pointing at a button can show or
        // hide the titles group.
        m_buttons[i]->installEventFilter(this);
        buttons->addWidget(m_buttons[i], i / 2, i % 2);
        connect(m_buttons[i], &QPushButton::clicked, this, [this, i] { PrintClick(Kind(i)); });
    }
    auto* close = new QPushButton(QStringLiteral("閉じる(&C)"), this);
    close->setAutoDefault(false);
    buttons->addWidget(close, 2, 1);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    layout->addLayout(buttons);

    RichText::load(*m_preamble, Overdue::memoFile(m_dm.DataFolder));
}

TFmihen::~TFmihen() = default;

void TFmihen::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // m_shown makes FormShow run only on the first opening, so showing the dialog again does not
    // overwrite range edits with the stored values.
    if (Forms::opens(event) && !m_shown) FormShow();
}

void TFmihen::FormShow()
{
    m_shown = true;
    m_regist = std::make_unique<Regist>(m_dm, 45, QVariantMap{{QStringLiteral("S1"), QStringLiteral("10101")},
                                                              {QStringLiteral("S2"), QStringLiteral("99999")}});
    m_from->setText(m_regist->S(1));
    m_to->setText(m_regist->S(2));
}

void TFmihen::done(int result)
{
    // FormClose runs before the base class ends the dialog, so the close button, Escape and the
    // window's close all save the range and preamble.
    FormClose();
    QDialog::done(result);
}

void TFmihen::FormClose()
{
    // m_closed stops a direct FormClose followed by done from saving twice.
    if (m_closed) return;
    m_closed = true;
    if (m_regist) {
        m_regist->setS(1, m_from->text());
        m_regist->setS(2, m_to->text());
        m_regist->save();
    }
    // RichText::save returns an error text that is empty on success. Only a non-empty text is
    // reported, and the dialog closes either way.
    const QString error = RichText::save(*m_preamble, Overdue::memoFile(m_dm.DataFolder));
    if (!error.isEmpty()) Dialogs::error(error);
}

// Only QEvent::Enter is acted on, so after the pointer leaves, the group keeps the state set for
// the button last pointed at.
bool TFmihen::eventFilter(QObject* watched, QEvent* event)
{
    // The title choice belongs to the reports that can leave titles out.
    if (event->type() == QEvent::Enter)
        for (int i = 0; i < 4; ++i)
            if (watched == m_buttons[i]) m_titlesBox->setVisible(Kind(i) != Kind::DueDate);
    return QDialog::eventFilter(watched, event);
}

// Titles are printed unless the second radio (id 1, しない) is checked, so with no radio checked (id
// -1) they are printed.
bool TFmihen::printTitles() const { return m_titles->checkedId() != 1; }

void TFmihen::PrintClick(Kind kind)
{
    QSqlQuery q(m_dm.mainDb());
    q.setForwardOnly(true);
    // The due-date list asks overdueSql for a different statement than the class lists and letters
    // do, and AdaptSQLToDB then fits that statement to the database kind.
    const QString sql = AdaptSQLToDB(Overdue::overdueSql(kind == Kind::DueDate), m_dm.DBKind);
    if (!q.prepare(sql)) {
        Dialogs::error(q.lastError().text());
        return;
    }
    // The statement gets the day after the chosen date, so choosing the 10th passes the 11th.
    q.bindValue(QStringLiteral(":PM1"), Sql::dayAfter(m_date->date()));
    q.bindValue(QStringLiteral(":SNo1"), m_from->text());
    q.bindValue(QStringLiteral(":SNo2"), m_to->text());
    // The busy indicator lives until the function returns, so it stays up through the query, the
    // report building and the preview.
    BusyProgress busy(m_dm.mainDb(), QStringLiteral("未返却図書を調べています…"));
    if (!q.exec()) {
        Dialogs::error(q.lastError().text());
        return;
    }
    report::Report r;
    // The layout is chosen before any data is attached. The letters take the preamble as plain
    // text, without its formatting, and take today's date.
    switch (kind) {
    case Kind::ClassPaged: Overdue::buildClassList(r, true, printTitles()); break;
    case Kind::ClassContinuous: Overdue::buildClassList(r, false, printTitles()); break;
    case Kind::Letters: Overdue::buildLetters(r, printTitles(), m_preamble->toPlainText(), Clock::today()); break;
    case Kind::DueDate: Overdue::buildDueDateList(r); break;
    }
    m_dm.frxHead(r);
    // The query is moved into overdueRows, so q must not be used after this line.
    r.setData(Overdue::overdueRows(std::move(q)));
    r.showReport(this);
}

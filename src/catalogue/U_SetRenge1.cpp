/*
 * Asks for a date range in two calendar-popup date boxes shown as yyyy/MM/dd. Each show event
 * accepted by Forms::opens resets both boxes to Clock::today(). However the dialog closes, done
 * writes both dates as text in that same format into the data module, so callers read them back
 * with dateFormat. A file-scope pointer set by setShared gives callers the one shared dialog.
 */
#include "catalogue/U_SetRenge1.h"

#include "data/U_DM.h"
#include "platform/Clock.h"
#include "platform/Forms.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
TSetRenge1* g_shared = nullptr;
}

TSetRenge1::TSetRenge1(TDM& dm, QWidget* parent)
    : QDialog(parent),
      m_dm(dm),
      m_from(new QDateEdit(this)),
      m_to(new QDateEdit(this)),
      m_run(new QPushButton(QStringLiteral("実　　行"), this)),
      m_cancel(new QPushButton(QStringLiteral("キャンセル"), this))
{
    setWindowTitle(QStringLiteral("期日の範囲"));
    for (QDateEdit* d : {m_from, m_to}) {
        d->setDisplayFormat(dateFormat());
        d->setCalendarPopup(true);
    }
    auto* dates = new QGridLayout;
    Forms::addRange(dates, 0, this, QStringLiteral("開始期日"), QStringLiteral("終了期日"), m_from, m_to);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_run);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(dates);
    layout->addLayout(buttons);
    connect(m_run, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

TSetRenge1::~TSetRenge1()
{
    // The pointer is cleared only while it still names this dialog.
    if (g_shared == this) g_shared = nullptr;
}

TSetRenge1* TSetRenge1::shared() { return g_shared; }
void TSetRenge1::setShared(TSetRenge1* window) { g_shared = window; }

// MM and dd are zero-padded, so every text has the same ten-character shape and reads back with
// the same format.
QString TSetRenge1::dateFormat() { return QStringLiteral("yyyy/MM/dd"); }

void TSetRenge1::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (Forms::opens(event)) FormShow();
}

void TSetRenge1::FormShow()
{
    // Runs on each accepted showing, so dates picked last time are not kept.
    m_from->setDate(Clock::today());
    m_to->setDate(Clock::today());
}

void TSetRenge1::done(int result)
{
    // Both texts are written before the base done, so they are already set when the caller sees
    // the result, cancel included.
    m_dm.RangeFromText = m_from->date().toString(dateFormat());
    m_dm.RangeToText = m_to->date().toString(dateFormat());
    QDialog::done(result);
}

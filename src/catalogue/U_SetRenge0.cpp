/*
 * Asks for a book-number range in two boxes that start at 1 and 0, accept at most 12 characters
 * and have input methods turned off. An event filter on both boxes runs EditExit when focus leaves
 * them; EditExit only warns about text that is not a whole number and leaves that text in place.
 * done copies both texts, as typed, into the data module on every close. A file-scope pointer set
 * by setShared gives callers the one shared dialog.
 */
#include "catalogue/U_SetRenge0.h"

#include "data/U_DM.h"
#include "platform/Dialogs.h"
#include "platform/Forms.h"

#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
TSetRenge0* g_shared = nullptr;
}

TSetRenge0::TSetRenge0(TDM& dm, QWidget* parent) : QDialog(parent), m_dm(dm)
{
    setWindowTitle(QStringLiteral("範囲の指定"));
    auto* layout = new QVBoxLayout(this);
    m_prompt = new QLabel(QStringLiteral("図書の登録番号を入力"), this);
    layout->addWidget(m_prompt);
    auto* grid = new QGridLayout;
    m_from = new QLineEdit(QStringLiteral("1"), this);
    m_to = new QLineEdit(QStringLiteral("0"), this);
    for (QLineEdit* box : {m_from, m_to}) {
        box->setMaxLength(12);
        box->setAttribute(Qt::WA_InputMethodEnabled, false);
        box->installEventFilter(this);
    }
    Forms::addRange(grid, 0, this, QStringLiteral("開始番号"), QStringLiteral("終了番号"), m_from, m_to);
    layout->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    m_run = new QPushButton(QStringLiteral("実　　行"), this);
    m_cancel->setAutoDefault(false);
    m_run->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_run, &QPushButton::clicked, this, &TSetRenge0::RunClick);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_run);
    layout->addLayout(buttons);
}

TSetRenge0::~TSetRenge0()
{
    // The pointer is cleared only while it still names this dialog, so a replacement set earlier
    // survives.
    if (g_shared == this) g_shared = nullptr;
}

TSetRenge0* TSetRenge0::shared() { return g_shared; }
void TSetRenge0::setShared(TSetRenge0* window) { g_shared = window; }

void TSetRenge0::EditExit(QLineEdit* box)
{
    bool ok = false;
    // Only the success flag matters: the parsed value is discarded and the text is never
    // corrected, so a bad entry can still reach the data module.
    box->text().toLongLong(&ok);
    if (!ok) Dialogs::error(QStringLiteral("入力したデータは数値ではありません。"));
}

// Accepting goes through done, which is where the texts are stored.
void TSetRenge0::RunClick() { accept(); }

void TSetRenge0::done(int result)
{
    // Every way of closing hands the texts back, cancel included.
    m_dm.RangeFromText = m_from->text();
    m_dm.RangeToText = m_to->text();
    QDialog::done(result);
}

bool TSetRenge0::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut && (watched == m_from || watched == m_to)) {
        // The cast is valid because the event type was checked to be FocusOut first.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // A message box taking the focus is not the user leaving the box.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            EditExit(static_cast<QLineEdit*>(watched));
    }
    // The base result is returned, so the focus-out event still reaches the box itself.
    return QDialog::eventFilter(watched, event);
}

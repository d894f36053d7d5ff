/*
 * Deletes a range of books picked by number, either every book or only those flagged as discarded,
 * after a warning. The two number boxes are tidied to whole numbers when the focus leaves them,
 * and leaving the start also copies it into the end. RunClick asks first, closes the book table
 * and hands the range to deleteRange. deleteRange builds one filter for the books and one for
 * their linked rows and runs BookDeletion::deleteWithLinks in a single transaction.
 */
#include "catalogue/U_FBOOK_DEL.h"

#include "data/BookDeletion.h"
#include "data/U_DM.h"
#include "platform/DataSet.h"
#include "platform/Dialogs.h"
#include "platform/Forms.h"
#include "platform/ScopeGuard.h"
#include "platform/Sql.h"

#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The integer a box holds, as text; "0" when it holds none.
QString integerText(const QString& text)
{
    // Trimmed text that parses as a 64-bit integer comes back in plain form, so " 007 " becomes
    // "7"; empty or non-numeric text, such as "12a", becomes "0".
    bool ok = false;
    const qlonglong n = text.trimmed().toLongLong(&ok);
    return ok ? QString::number(n) : QStringLiteral("0");
}

} // namespace

TFBOOK_DEL::TFBOOK_DEL(TDM& dm, QWidget* parent) : QDialog(parent), m_dm(dm)
{
    setWindowTitle(QStringLiteral("図書の削除"));
    auto* layout = new QVBoxLayout(this);
    auto* range = new QGroupBox(QStringLiteral("削除範囲の指定"), this);
    auto* grid = new QGridLayout(range);
    // The defaults are start 1 and end 0; an end below the start matches no rows in deleteRange's
    // filters.
    m_start = new QLineEdit(QStringLiteral("1"), range);
    m_end = new QLineEdit(QStringLiteral("0"), range);
    for (QLineEdit* box : {m_start, m_end}) {
        box->setMaxLength(15);
        // Input-method composition is off for these number boxes, and the filter catches their
        // focus-out for StartExit and EndExit.
        box->setAttribute(Qt::WA_InputMethodEnabled, false);
        box->installEventFilter(this);
    }
    Forms::addRange(grid, 0, range, QStringLiteral("開始番号"), QStringLiteral("終了番号"), m_start, m_end);
    layout->addWidget(range);
    layout->addWidget(new QLabel(QStringLiteral("貸出簿マスターも同時に削除されます。"), this));

    auto* choice = new QGroupBox(QStringLiteral("選択"), this);
    auto* choices = new QVBoxLayout(choice);
    m_all = new QRadioButton(QStringLiteral("指定範囲をすべて削除"), choice);
    m_discarded = new QRadioButton(QStringLiteral("指定した範囲の廃棄図書のみを削除"), choice);
    // Deleting only the discarded books is the preselected choice.
    m_discarded->setChecked(true);
    choices->addWidget(m_all);
    choices->addWidget(m_discarded);
    layout->addWidget(choice);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_run = new QPushButton(QStringLiteral("実　　行"), this);
    auto* cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    // Neither button is auto-default, so Enter in a number box does not press 実行.
    for (QPushButton* b : {m_run, cancel}) b->setAutoDefault(false);
    connect(m_run, &QPushButton::clicked, this, &TFBOOK_DEL::RunClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(m_run);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
}

void TFBOOK_DEL::StartExit()
{
    m_start->setText(integerText(m_start->text()));
    // Leaving the start sets the end to the same number, so the range is a single book until the
    // end is edited; e.g. start "25" gives 25..25.
    m_end->setText(m_start->text());
}

void TFBOOK_DEL::EndExit() { m_end->setText(integerText(m_end->text())); }

void TFBOOK_DEL::RunClick()
{
    if (Dialogs::ask(QStringLiteral("データを削除します。ほんとうに削除してもよいですか。"), Dialogs::Icon::Warning)) {
        // The book table shows no rows that are about to go.
        m_dm.BOOK->Close();
        try {
            // A few set-wide statements: the wait cursor stands for the progress.
            WaitCursor wait;
            // The boxes are normalised again here, so a box that was never left still counts, and
            // a non-number is taken as 0.
            deleteRange(m_dm.mainDb(), integerText(m_start->text()).toLongLong(),
                        integerText(m_end->text()).toLongLong(), m_discarded->isChecked());
        } catch (const Sql::Error& e) {
            Dialogs::error(e.message());
        }
    }
    // The dialog closes in every case: after a delete, after a refusal, or after an error.
    accept();
}

void TFBOOK_DEL::deleteRange(QSqlDatabase db, qint64 from, qint64 to, bool discardedOnly)
{
    // Linked rows are matched by book number. In discarded-only mode the number must belong to a
    // Book row in the range whose haikiF is 1, read through a subquery on Book.
    const QString links = discardedOnly
        ? QStringLiteral("book_ID In (Select Book_ID From Book where book_ID>=:PM1 and book_ID<=:PM2 and haikiF=1)")
        : QStringLiteral("book_ID>=:PM1 and book_ID<=:PM2");
    const QString books = discardedOnly ? QStringLiteral("book_ID>=:PM1 and book_ID<=:PM2 and haikiF=1 ")
                                        : QStringLiteral("book_ID>=:PM1 and book_ID<=:PM2");
    // A range of books takes their loans with them.
    Sql::LargeWriteCache cache(db);
    Sql::Transaction tx(db);
    // Both filters bind :PM1 and :PM2 to the same pair of bounds.
    BookDeletion::deleteWithLinks(db, books, links, {{QStringLiteral(":PM1"), from}, {QStringLiteral(":PM2"), to}});
    tx.commit();
}

bool TFBOOK_DEL::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut && (watched == m_start || watched == m_end)) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // A message box taking the focus is not the user leaving the box.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            if (watched == m_start) StartExit();
            else EndExit();
        }
    }
    // The event passes on unchanged, so the box still loses the focus as usual.
    return QDialog::eventFilter(watched, event);
}

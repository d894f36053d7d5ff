/*
 * Deletes every borrower whose user number falls in a typed range, together with their loans and
 * reservations. Both boxes pad their text to five digits when they lose focus. OKBtnClick refuses
 * a range that is not numeric, asks for confirmation, and runs the three deletions in one
 * transaction. It then closes the dialog whatever the outcome, after showing any database error.
 */
#include "circulation/U_FName_wk2.h"

#include "data/U_DM.h"
#include "platform/Dialogs.h"
#include "platform/Sql.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

QLineEdit* numberBox(QWidget* parent)
{
    auto* box = new QLineEdit(parent);
    // Five characters fit the five-digit user numbers the focus filter writes, and with input
    // methods disabled only directly typed characters reach the box.
    box->setMaxLength(5);
    box->setAttribute(Qt::WA_InputMethodEnabled, false);
    return box;
}

bool isNumber(const QString& text)
{
    bool ok = false;
    // toInt fails on empty or non-digit text, but once the focus filter has run even "abc" reads
    // "00000" and passes.
    text.toInt(&ok);
    return ok;
}

} // namespace

TFName_wk2::TFName_wk2(TDM& dm, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_from(numberBox(this)), m_to(numberBox(this)),
      m_ok(new QPushButton(QStringLiteral("OK"), this))
{
    setWindowTitle(QStringLiteral("利用者の削除"));
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("削除範囲の指定"), this), 0, 0, 1, 3);
    grid->addWidget(m_from, 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("～"), this), 1, 1);
    grid->addWidget(m_to, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("（生徒番号の例: 1年1組を全員印刷する場合)"), this), 2, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("10101 ～ 10199"), this), 3, 0, 1, 3);
    auto* note = new QLabel(QStringLiteral("関連する貸出簿や予約簿のレコードも削除されんす。"), this);
    note->setStyleSheet(QStringLiteral("background-color: yellow;"));
    grid->addWidget(note, 4, 0, 1, 3);
    auto* close = new QPushButton(QStringLiteral("閉じる(&C)"), this);
    grid->addWidget(m_ok, 5, 0);
    grid->addWidget(close, 5, 2);
    m_from->installEventFilter(this);
    m_to->installEventFilter(this);
    connect(m_ok, &QPushButton::clicked, this, &TFName_wk2::OKBtnClick);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

QString TFName_wk2::fiveDigits(const QString& text)
{
    return QString::asprintf("%.5d", text.trimmed().toInt());
}

bool TFName_wk2::eventFilter(QObject* watched, QEvent* event)
{
    // The filter is installed only on the two number boxes, so every watched object that reaches
    // this cast is a QLineEdit.
    if (event->type() == QEvent::FocusOut) {
        auto* box = static_cast<QLineEdit*>(watched);
        box->setText(fiveDigits(box->text()));
    }
    return QDialog::eventFilter(watched, event);
}

void TFName_wk2::OKBtnClick()
{
    const QString from = m_from->text();
    const QString to = m_to->text();
    // Both bounds must parse as integers; otherwise nothing is deleted and only the message is
    // shown.
    if (!isNumber(from) || !isNumber(to)) {
        Dialogs::showMessage(QStringLiteral("範囲指定に間違いがありますので、中止します。"));
    } else if (Dialogs::ask(QStringLiteral("削除してもいいですか。"), Dialogs::Icon::Warning)) {
        try {
            deleteRange(from, to);
        } catch (const Sql::Error& e) {
            Dialogs::error(e.message());
        }
    }
    // Reached after a refusal, a bad range, a success or a caught database error alike, so the
    // dialog closes after a single attempt.
    accept();
}

void TFName_wk2::deleteRange(const QString& from, const QString& to)
{
    // Loans and reservations go by the fixed numbers of the borrowers in the
    // range: the user number stored in an old loan may now belong to another
    // pupil. All three deletions stand or fall together.
    QSqlDatabase db = m_dm.mainDb();
    const QVariantMap range{{QStringLiteral(":PM1"), from}, {QStringLiteral(":PM2"), to}};
    const QString borrowers = QStringLiteral("SELECT NAME_ID FROM Name WHERE Seito_No>=:PM1 and Seito_No<=:PM2");
    Sql::Transaction tx(db);
    // Loans and reservations are deleted before the borrowers because their subquery reads Name;
    // deleting Name first would empty the subquery and leave those rows behind.
    Sql::execNamed(db, QStringLiteral("Delete From kashibo where NAME_ID in (%1)").arg(borrowers), range);
    Sql::execNamed(db, QStringLiteral("Delete From yoyaku where Name_ID in (%1)").arg(borrowers), range);
    Sql::execNamed(db, QStringLiteral("Delete From Name where Seito_No>=:PM1 and Seito_No<=:PM2"), range);
    tx.commit();
}

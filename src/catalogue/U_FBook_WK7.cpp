/*
 * Sets Book.HKN_ID for scanned book numbers. The location list is loaded from HKN when the form
 * opens, and choosing an entry copies its ID into the code field. changeBook then writes that
 * field's value to each book that the base class's scan passes to it.
 */
#include "catalogue/U_FBook_WK7.h"

#include "data/U_DM.h"
#include "platform/Sql.h"
#include "platform/Forms.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

TFBook_WK7::TFBook_WK7(TDM& dm, QWidget* parent)
    : SerialBookWindow(dm, QStringLiteral("FBook_WK7"), parent)
{
    auto* col = new QVBoxLayout(this);
    auto* place = new QHBoxLayout;
    place->addWidget(new QLabel(QStringLiteral("保管場所"), this));
    m_code = new QLineEdit(this);
    place->addWidget(m_code);
    m_locations = new QComboBox(this);
    m_locations->setMaxVisibleItems(10);
    place->addWidget(m_locations, 1);
    col->addLayout(place);
    col->addWidget(new QLabel(QStringLiteral("図書の登録番号"), this));
    m_number = new QLineEdit(this);
    col->addWidget(m_number);
    m_done = new QLabel(QStringLiteral("処理完了"), this);
    m_done->hide();
    col->addWidget(m_done);
    connect(m_locations, &QComboBox::activated, this, &TFBook_WK7::LocationChosen);
    connect(m_number, &QLineEdit::returnPressed, this, &TFBook_WK7::NumberKeyPress);
    addCommonControls(col);
}

void TFBook_WK7::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (Forms::opens(event)) FormShow();
}

void TFBook_WK7::FormShow()
{
    openWorkTable();
    m_locations->clear();
    QSqlQuery q = Sql::exec(m_dm.mainDb(), QStringLiteral("SELECT HKN_ID, HKN FROM HKN ORDER BY HKN_ID"));
    while (q.next())
        m_locations->addItem(q.value(0).toString() + QStringLiteral("  ") + q.value(1).toString(), q.value(0));
    // No entry is selected at first, so the code field keeps whatever is typed until the user
    // picks a location.
    m_locations->setCurrentIndex(-1);
}

void TFBook_WK7::LocationChosen(int index)
{
    if (index >= 0) m_code->setText(m_locations->itemData(index).toString());
}

bool TFBook_WK7::changeBook(QSqlDatabase db, qint64 bookId)
{
    // An empty code clears the location; a typed code is stored as typed.
    const QString code = m_code->text().trimmed();
    bool number = false;
    code.toLongLong(&number);
    // Only empty or integer codes pass: " 12 " writes 12 after trimming, while A1 throws
    // Sql::Error before any update.
    if (!code.isEmpty() && !number) throw Sql::Error(QStringLiteral("保管場所コードが正しくありません。"));
    const QVariant value = code.isEmpty() ? QVariant() : QVariant(code);
    return Sql::exec(db, QStringLiteral("UPDATE Book SET HKN_ID=? WHERE BOOK_ID=?"), {value, bookId}).numRowsAffected() > 0;
}

void TFBook_WK7::NumberKeyPress()
{
    if (!scan(m_number)) return;
    // The done note stays visible while pause(600) runs, then the field is cleared for the next
    // scan.
    m_done->show();
    pause(600);
    m_number->clear();
    m_done->hide();
}

/*
 * Builds a read-only result dialog with a heading, three count labels, a plain-text list of
 * scanned numbers that have no book, copy hints and a close button. setResult refills the labels
 * and the list on each call. A file-scope pointer, set through setShared and read through shared,
 * lets callers reach one window; the destructor clears it only when it still points at the dialog
 * being destroyed.
 */
#include "catalogue/U_FBook_chkOut.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
TFBook_chkOut* g_shared = nullptr;
}

TFBook_chkOut::TFBook_chkOut(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("FBook_chkOut"));
    auto* col = new QVBoxLayout(this);
    col->addWidget(new QLabel(QStringLiteral("点検図書の読込情報"), this));
    m_read = new QLabel(this);
    m_marked = new QLabel(this);
    m_missed = new QLabel(this);
    for (QLabel* l : {m_read, m_marked, m_missed}) col->addWidget(l);
    col->addWidget(new QLabel(QStringLiteral("存在しない図書"), this));
    m_list = new QPlainTextEdit(this);
    m_list->setReadOnly(true);
    col->addWidget(m_list, 1);
    for (const QString& hint : {QStringLiteral("ctrl+A 全選択"), QStringLiteral("ctrl+C 選択したものをコピー"),
                                QStringLiteral("ctrl+V メモ帳などに貼り付け")})
        col->addWidget(new QLabel(hint, this));
    auto* close = new QPushButton(QStringLiteral("閉じる(&C)"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    col->addWidget(close);
}

TFBook_chkOut::~TFBook_chkOut()
{
    // The check keeps a pointer that was already moved to another window from being cleared.
    if (g_shared == this) g_shared = nullptr;
}

TFBook_chkOut* TFBook_chkOut::shared() { return g_shared; }
void TFBook_chkOut::setShared(TFBook_chkOut* window) { g_shared = window; }

void TFBook_chkOut::setResult(const QString& notFound, qint64 readCount, qint64 markedCount)
{
    m_list->setPlainText(notFound);
    m_read->setText(QStringLiteral("読込したレコード数　　　　：") + QString::number(readCount));
    m_marked->setText(QStringLiteral("チェック出来た図書数　　　：") + QString::number(markedCount));
    // The missed count is derived rather than passed in: 120 read and 117 marked shows 3.
    m_missed->setText(QStringLiteral("チェックできなかった図書数：") + QString::number(readCount - markedCount));
}

/*
 * Start-up password prompt: a masked line edit pre-filled with the default password and capped at
 * four characters. TPassChk::StartInt widens the cap and reads the text after exec.
 */
#include "app/U_PW.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TPW::TPW(QWidget* parent)
    : QDialog(parent), m_edit(new QLineEdit(this)), m_ok(new QPushButton(QStringLiteral("OK"), this))
{
    setWindowTitle(QStringLiteral("ユーザーパスワード入力"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("４桁のパスワード（数値）を入れてください。"), this));
    layout->addWidget(new QLabel(QStringLiteral("パスワードの既定値は'8607'です。"), this));

    m_edit->setText(QStringLiteral("8607"));
    m_edit->setMaxLength(4);
    m_edit->setEchoMode(QLineEdit::Password);
    m_edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));  // "*"
    // Digits only: keep the input method off.
    m_edit->setAttribute(Qt::WA_InputMethodEnabled, false);
    m_edit->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhLatinOnly);
    layout->addWidget(m_edit);

    // As the default button, OK accepts the dialog when Enter is pressed in the edit.
    m_ok->setDefault(true);
    layout->addWidget(m_ok, 0, Qt::AlignHCenter);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
}

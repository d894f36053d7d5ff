/*
 * Organisation-name dialog: it reloads head.meisyou each time it opens, and OK accepts only once
 * the name has characters other than spaces. done writes the edit's text to head.meisyou on every
 * close.
 */
#include "app/U_SetUphoujinmei.h"

#include "data/U_DM.h"
#include "platform/Text.h"
#include "platform/Forms.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TSetUphoujinmei::TSetUphoujinmei(TDM& dm, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_dm(dm),
      m_edit(new QLineEdit(this)),
      m_ok(new QPushButton(QStringLiteral("OK"), this))
{
    setWindowTitle(QStringLiteral("法人名登録"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("園名・学校名などの登録"), this));
    layout->addWidget(new QLabel(QStringLiteral("例）　○○町立○○○小学校"), this));
    m_edit->setMaxLength(100);
    // Names are typed in Japanese: the input method stays on.
    m_edit->setAttribute(Qt::WA_InputMethodEnabled, true);
    layout->addWidget(m_edit);
    m_ok->setDefault(true);
    layout->addWidget(m_ok, 0, Qt::AlignHCenter);
    connect(m_ok, &QPushButton::clicked, this, &TSetUphoujinmei::Button1Click);
}

void TSetUphoujinmei::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The name is read from head on every opening, not just at construction.
    if (Forms::opens(event)) FormActivate();
}

void TSetUphoujinmei::FormActivate()
{
    m_edit->setText(m_dm.headValue(QStringLiteral("meisyou")).toString());
    m_edit->setFocus();
}

void TSetUphoujinmei::Button1Click()
{
    // Spaces are removed for the emptiness check. OrganizationName takes this form even when the
    // dialog stays open.
    const QString name = Text::removeSpaces(m_edit->text());
    m_dm.OrganizationName = name;
    if (!name.isEmpty()) accept();
}

void TSetUphoujinmei::done(int result)
{
    // The name is stored as typed, blanks kept.
    m_dm.setHeadValue(QStringLiteral("meisyou"), m_edit->text());
    QDialog::done(result);
}

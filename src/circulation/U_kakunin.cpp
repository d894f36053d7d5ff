/*
 * Shows a large, centred loan confirmation message on a coloured background and waits for the user
 * to confirm with the button, Enter or Y. Callers set the text and colour, then call showModal.
 * One instance can be registered as shared, and it removes itself from that registration when
 * destroyed.
 */
#include "circulation/U_kakunin.h"

#include "platform/Dialogs.h"
#include "platform/Forms.h"

#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace {
Tkakunin* g_shared = nullptr;
}

Tkakunin::Tkakunin(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("貸出確認"));
    // Without auto-fill, the window colour set by setColour would not be painted behind the label.
    setAutoFillBackground(true);
    m_label = new QLabel(this);
    m_label->setAlignment(Qt::AlignCenter);
    QFont big = m_label->font();
    big.setPointSize(20);
    m_label->setFont(big);
    m_yes = new QPushButton(QStringLiteral("はい(&Y)"), this);
    // As the default button it also answers Enter.
    m_yes->setDefault(true);
    connect(m_yes, &QPushButton::clicked, this, &QDialog::accept);
    // "Y" alone answers as on the button, as the librarian's hand expects.
    auto* y = new QShortcut(QKeySequence(Qt::Key_Y), this);
    connect(y, &QShortcut::activated, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_label, 1);
    layout->addWidget(m_yes, 0, Qt::AlignHCenter);
    resize(480, 220);
}

Tkakunin::~Tkakunin()
{
    if (g_shared == this) g_shared = nullptr;
}

Tkakunin* Tkakunin::shared() { return g_shared; }
void Tkakunin::setShared(Tkakunin* window) { g_shared = window; }

void Tkakunin::setText(const QString& text) { m_label->setText(text); }
QString Tkakunin::text() const { return m_label->text(); }

void Tkakunin::setColour(const QColor& colour)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, colour);
    setPalette(p);
}

QColor Tkakunin::colour() const { return palette().color(QPalette::Window); }

int Tkakunin::showModal() { return Dialogs::exec(this); }

void Tkakunin::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Focus goes to the button on every opening, so Enter answers even if focus was elsewhere last
    // time.
    if (Forms::opens(event)) m_yes->setFocus();
}

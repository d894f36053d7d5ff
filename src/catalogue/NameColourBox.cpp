/*
 * Offers a radio group of six fixed name colours plus "その他". Button ids equal the Choice values,
 * and kFixed is indexed by them. background() and text() turn the checked id into a colour pair.
 * "その他" takes its colours from the swatch and the combo box. With nothing checked, they give the
 * White pair. The "その他" area is visible only while "その他" is checked.
 */
#include "catalogue/NameColourBox.h"

#include "platform/Dialogs.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>

namespace {
// Fixed is the caption, background and text colour of a preset. The order must match White to
// Green in Choice.
struct Fixed {
    const char* caption;
    QColor background;
    QColor text;
};
const Fixed kFixed[] = {
    {"白", QColor(255, 255, 255), QColor(0, 0, 0)},   {"黒", QColor(0, 0, 0), QColor(255, 255, 255)},
    {"青", QColor(0, 0, 255), QColor(255, 255, 255)}, {"赤", QColor(255, 0, 0), QColor(255, 255, 255)},
    {"黄", QColor(255, 255, 0), QColor(0, 0, 0)},     {"緑", QColor(0, 128, 0), QColor(255, 255, 255)},
};
// kStandard holds the text colours listed for "その他"; each item keeps its QColor as data.
const QColor kStandard[] = {Qt::black,       QColor(128, 0, 0), QColor(0, 128, 0), QColor(128, 128, 0),
                            QColor(0, 0, 128), QColor(128, 0, 128), QColor(0, 128, 128), QColor(128, 128, 128),
                            QColor(192, 192, 192), QColor(255, 0, 0), QColor(0, 255, 0), QColor(255, 255, 0),
                            QColor(0, 0, 255), QColor(255, 0, 255), QColor(0, 255, 255), Qt::white};
} // namespace

NameColourBox::NameColourBox(QWidget* parent) : QGroupBox(QStringLiteral("名称の背景色"), parent)
{
    auto* grid = new QGridLayout(this);
    m_choices = new QButtonGroup(this);
    // The loop runs from 0 to Other, making seven buttons. Four sit in each grid row: ids 0–3 on
    // row 0 and 4–6 on row 1, leaving row 2 for the "その他" area.
    for (int i = 0; i <= Other; ++i) {
        const QString caption = i < Other ? QString::fromUtf8(kFixed[i].caption) : QStringLiteral("その他");
        auto* radio = new QRadioButton(caption, this);
        m_choices->addButton(radio, i);
        grid->addWidget(radio, i / 4, i % 4);
    }
    // Every toggle re-evaluates whether the "その他" area shows.
    connect(m_choices, &QButtonGroup::idToggled, this, [this](int, bool) { showOther(); });

    m_otherArea = new QWidget(this);
    auto* row = new QHBoxLayout(m_otherArea);
    row->addWidget(new QLabel(QStringLiteral("背景色"), m_otherArea));
    m_swatch = new QLabel(m_otherArea);
    m_swatch->setMinimumSize(40, 20);
    m_swatch->setAutoFillBackground(true);
    m_swatch->installEventFilter(this);
    row->addWidget(m_swatch);
    row->addWidget(new QLabel(QStringLiteral("文字の色"), m_otherArea));
    m_textColours = new QComboBox(m_otherArea);
    for (const QColor& c : kStandard) m_textColours->addItem(c.name(), c);
    row->addWidget(m_textColours);
    row->addWidget(new QLabel(QStringLiteral("ダブルクリックで色選択"), m_otherArea));
    grid->addWidget(m_otherArea, 2, 0, 1, 4);

    // No button is checked yet, so choice() is None and the area starts hidden.
    setOtherBackground(m_otherBackground);
    setOtherText(Qt::white);
    showOther();
}

int NameColourBox::choice() const { return m_choices->checkedId(); }

void NameColourBox::setChoice(int choice)
{
    if (QAbstractButton* b = m_choices->button(choice)) {
        b->setChecked(true);
    } else if (QAbstractButton* checked = m_choices->checkedButton()) {
        // An exclusive group will not uncheck its checked button, so exclusivity is turned off for
        // the moment it is cleared.
        m_choices->setExclusive(false);
        checked->setChecked(false);
        m_choices->setExclusive(true);
    }
    showOther();
}

void NameColourBox::setOtherBackground(const QColor& c)
{
    m_otherBackground = c;
    QPalette p = m_swatch->palette();
    p.setColor(QPalette::Window, c);
    m_swatch->setPalette(p);
}

QColor NameColourBox::otherText() const { return m_textColours->currentData().value<QColor>(); }

void NameColourBox::setOtherText(const QColor& c)
{
    // A colour not in the list is appended and selected. For example, Qt::white is found at index
    // 15.
    int i = m_textColours->findData(c);
    if (i < 0) {
        m_textColours->addItem(c.name(), c);
        i = m_textColours->count() - 1;
    }
    m_textColours->setCurrentIndex(i);
}

QColor NameColourBox::background() const
{
    const int c = choice();
    if (c == Other) return m_otherBackground;
    // None (-1) falls back to kFixed[White], a white background.
    return c > None ? kFixed[c].background : kFixed[White].background;
}

QColor NameColourBox::text() const
{
    const int c = choice();
    if (c == Other) return otherText();
    return c > None ? kFixed[c].text : kFixed[White].text;
}

void NameColourBox::SwatchDoubleClick()
{
    QColor c = m_otherBackground;
    // The colour is kept only when the dialog is accepted and gives a valid colour.
    if (Dialogs::chooseColor(c) && c.isValid()) setOtherBackground(c);
}

bool NameColourBox::eventFilter(QObject* watched, QEvent* event)
{
    // The double click is consumed here, so the label never sees it.
    if (watched == m_swatch && event->type() == QEvent::MouseButtonDblClick) {
        SwatchDoubleClick();
        return true;
    }
    return QGroupBox::eventFilter(watched, event);
}

void NameColourBox::showOther()
{
    m_otherArea->setVisible(choice() == Other);
}

#include "platform/MessageBox.h"

#include "platform/ScreenFit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

namespace Dialogs {
namespace {

// The widest a text runs before it wraps: a sentence reads on one line, a
// list of refused lines keeps one entry a line.
constexpr int kTextWidth = 640;

// The texts of the program break lines with "\r\n", a few with "\n\r" or a
// lone "\r", as the message boxes they were written for did: each is one
// break on the screen.
QString shownText(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

QStyle::StandardPixmap pixmapOf(Icon icon)
{
    switch (icon) {
    case Icon::Information: return QStyle::SP_MessageBoxInformation;
    case Icon::Warning: return QStyle::SP_MessageBoxWarning;
    case Icon::Error: return QStyle::SP_MessageBoxCritical;
    case Icon::Question: return QStyle::SP_MessageBoxQuestion;
    case Icon::None: break;
    }
    return QStyle::SP_CustomBase;
}

// The box's text: as wide as its longest line up to kTextWidth, as tall as
// its wrapped lines. The box bounds itself to the screen and the text
// scrolls in what is left.
class TextArea final : public QScrollArea {
public:
    TextArea(QLabel* text, QWidget* parent) : QScrollArea(parent), m_text(text)
    {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setWidget(text);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setFocusPolicy(Qt::NoFocus);
        viewport()->setAutoFillBackground(false);
        text->setAutoFillBackground(false);
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics = m_text->fontMetrics();
        int widest = 0;
        for (const QString& line : m_text->text().split(u'\n')) {
            widest = qMax(widest, metrics.horizontalAdvance(line));
            if (widest >= kTextWidth) break;
        }
        const int margins = 2 * m_text->margin() + m_text->contentsMargins().left() + m_text->contentsMargins().right();
        const int width = qMin(widest, kTextWidth) + margins + 2;
        // Room for the scroll bar is kept whether it shows or not: a bar that
        // comes and goes would wrap the lines anew as it does.
        return {width + verticalScrollBar()->sizeHint().width(), m_text->heightForWidth(width)};
    }

private:
    QLabel* m_text;
};

} // namespace

MessageBox::MessageBox(const Message& message, const QString& detail, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(message.caption);
    setSizeGripEnabled(false);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    if (message.icon != Icon::None) {
        auto* icon = new QLabel(this);
        const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        icon->setPixmap(style()->standardIcon(pixmapOf(message.icon), nullptr, this).pixmap(size, size));
        top->addWidget(icon, 0, Qt::AlignTop);
    }
    m_text = new QLabel(shownText(message.text));
    m_text->setObjectName(QStringLiteral("MessageText"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_scroll = new TextArea(m_text, this);
    top->addWidget(m_scroll, 1);
    layout->addLayout(top, 1);

    auto* row = new QHBoxLayout;
    if (!detail.isEmpty()) row->addWidget(detailToggle(detail));
    row->addStretch(1);
    QPushButton* first = nullptr;
    QPushButton* no = nullptr;
    switch (message.buttons) {
    case Buttons::Ok:
        first = addButton(Answer::Ok, QStringLiteral("OK"));
        m_answer = Answer::Ok;
        break;
    case Buttons::OkCancel:
        first = addButton(Answer::Ok, QStringLiteral("OK"));
        addButton(Answer::Cancel, QStringLiteral("キャンセル"));
        m_answer = Answer::Cancel;
        break;
    case Buttons::YesCancel:
        first = addButton(Answer::Yes, QStringLiteral("はい(&Y)"));
        addButton(Answer::Cancel, QStringLiteral("キャンセル"));
        m_answer = Answer::Cancel;
        break;
    case Buttons::YesNo:
    case Buttons::YesNoCancel:
        first = addButton(Answer::Yes, QStringLiteral("はい(&Y)"));
        no = addButton(Answer::No, QStringLiteral("いいえ(&N)"));
        m_answer = Answer::No;
        if (message.buttons == Buttons::YesNoCancel) {
            addButton(Answer::Cancel, QStringLiteral("キャンセル"));
            m_answer = Answer::Cancel;
        }
        break;
    }
    for (const auto& [answer, b] : std::as_const(m_buttonList)) row->addWidget(b);
    layout->addLayout(row);
    if (m_detail) layout->addWidget(m_detail);

    QPushButton* chosen = message.defaultNo && no ? no : first;
    chosen->setDefault(true);
    chosen->setFocus();
}

QPushButton* MessageBox::addButton(Answer answer, const QString& caption)
{
    auto* b = new QPushButton(caption, this);
    connect(b, &QPushButton::clicked, this, [this, answer] {
        m_answer = answer;
        accept();
    });
    m_buttonList.append({answer, b});
    return b;
}

QWidget* MessageBox::detailToggle(const QString& detail)
{
    m_detail = new QPlainTextEdit(detail, this);
    m_detail->setReadOnly(true);
    m_detail->setVisible(false);
    m_detail->setFixedHeight(m_detail->fontMetrics().lineSpacing() * 8);
    auto* toggle = new QPushButton(QStringLiteral("詳細を表示..."), this);
    toggle->setAutoDefault(false);
    connect(toggle, &QPushButton::clicked, this, [this, toggle] {
        const bool show = !m_detail->isVisible();
        m_detail->setVisible(show);
        toggle->setText(show ? QStringLiteral("詳細を隠す...") : QStringLiteral("詳細を表示..."));
        adjustSize();
    });
    return toggle;
}

QString MessageBox::text() const { return m_text->text(); }

QPushButton* MessageBox::button(Answer answer) const
{
    for (const auto& [a, b] : m_buttonList)
        if (a == answer) return b;
    return nullptr;
}

QSize MessageBox::sizeHint() const { return QDialog::sizeHint().boundedTo(ScreenFit::kRoom); }

} // namespace Dialogs

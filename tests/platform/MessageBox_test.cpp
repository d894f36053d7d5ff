// The program's message box fits the screen whatever it says: a long text
// scrolls inside it, and its buttons stay on the screen.
#include "platform/MessageBox.h"
#include "platform/ScreenFit.h"
#include "platform/Text.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using Dialogs::Answer;
using Dialogs::Buttons;
using Dialogs::Icon;
using Dialogs::Message;
using Dialogs::MessageBox;

QString lines(int count, const QString& pattern = QStringLiteral("%1行目：読み取れない文字があります"))
{
    QStringList out;
    for (int i = 1; i <= count; ++i) out << pattern.arg(i);
    return out.join(QStringLiteral("\r\n"));
}

void settle()
{
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

bool fits(const QSize& size) { return size.width() <= ScreenFit::kRoom.width() && size.height() <= ScreenFit::kRoom.height(); }

std::string shown(const QSize& s) { return std::to_string(s.width()) + "x" + std::to_string(s.height()); }

// Boxes of every length, up to a 5000-line text and a line that never
// breaks, ask no more than the screen's room, shrink no further than it, and
// show all their buttons inside the box.
TEST(MessageBox, EveryBoxFitsTheScreenWithItsButtonsOnIt)
{
    Text::ShortList refused;
    for (int i = 1; i <= 5000; ++i) refused.add(QStringLiteral("%1行目：読み取れない文字があります").arg(i));
    const struct {
        const char* what;
        QString text;
        Buttons buttons;
        QString detail;
    } cases[] = {
        {"one sentence", QStringLiteral("完了しました。"), Buttons::Ok, {}},
        {"a shortened list of refused lines", QStringLiteral("次の行は読み込みませんでした。\r\n") + refused.text(), Buttons::Ok, {}},
        {"5000 lines", lines(5000), Buttons::Ok, {}},
        {"5000 lines asked", lines(5000), Buttons::YesNoCancel, {}},
        {"5000 lines with details", lines(5000), Buttons::Ok, lines(5000, QStringLiteral("SQL error %1"))},
        {"5000 numbers run together", lines(5000, QStringLiteral("%1  ")).remove(QStringLiteral("\r\n")), Buttons::YesNo, {}},
        {"a line that never breaks", QString(20000, u'9'), Buttons::OkCancel, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MessageBox box(Message{Icon::Warning, c.buttons, QStringLiteral("警告"), c.text}, c.detail);
        EXPECT_TRUE(fits(box.sizeHint())) << shown(box.sizeHint());
        EXPECT_TRUE(fits(ScreenFit::leastSize(&box))) << shown(ScreenFit::leastSize(&box));
        box.show();
        settle();
        EXPECT_TRUE(fits(box.size())) << shown(box.size());
        for (QPushButton* b : box.findChildren<QPushButton*>()) {
            const QRect inBox(b->mapTo(&box, QPoint(0, 0)), b->size());
            EXPECT_TRUE(box.rect().contains(inBox)) << b->text().toStdString();
        }
        if (!c.detail.isEmpty()) {
            // The details opened make the box no taller than the screen.
            auto* toggle = box.findChild<QPushButton*>();
            for (QPushButton* b : box.findChildren<QPushButton*>())
                if (b->text().startsWith(QStringLiteral("詳細"))) toggle = b;
            toggle->click();
            settle();
            EXPECT_TRUE(box.findChild<QPlainTextEdit*>()->isVisible());
            EXPECT_TRUE(fits(box.size())) << shown(box.size());
        }
        box.close();
    }
}

// The 5000 lines are all there to read: the text scrolls to its last line.
TEST(MessageBox, ALongTextScrollsToItsLastLine)
{
    MessageBox box(Message{Icon::Information, Buttons::Ok, QStringLiteral("情報"), lines(5000)}, {});
    box.show();
    settle();
    EXPECT_EQ(box.text().count(u'\n'), 4999);
    QScrollBar* bar = box.textArea()->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(box.textArea()->widget()->height(), box.textArea()->widget()->heightForWidth(box.textArea()->viewport()->width()));
    box.close();
}

// A list shortened to a screenful of lines shows whole, without a scroll bar:
// the shortening is what keeps the box small, not the scrolling.
TEST(MessageBox, AShortenedListShowsWholeWithoutScrolling)
{
    Text::ShortList refused;
    for (int i = 1; i <= 5000; ++i) refused.add(QStringLiteral("%1行目：読み取れない文字があります").arg(i));
    MessageBox box(Message{Icon::None, Buttons::Ok, QString(), QStringLiteral("次の行は読み込みませんでした。\r\n") + refused.text()}, {});
    const QSize wanted = box.layout()->totalSizeHint();
    EXPECT_TRUE(fits(wanted)) << shown(wanted);
    box.resize(box.sizeHint());
    box.show();
    settle();
    EXPECT_EQ(box.textArea()->verticalScrollBar()->maximum(), 0)
        << shown(box.size()) << " hint " << shown(box.sizeHint()) << " text " << shown(box.textArea()->size()) << " wanted "
        << shown(box.textArea()->sizeHint());
    box.close();
}

// Each button answers as its caption says; Escape or closing the box gives
// the answer of the box's way out, and a question whose Yes cannot be
// undone answers No to Enter.
TEST(MessageBox, ButtonsEscapeAndEnterAnswerAsTheirKindSays)
{
    const struct {
        Buttons buttons;
        bool defaultNo;
        QStringList captions;
        Answer escape;
        Answer enter;
    } cases[] = {
        {Buttons::Ok, false, {QStringLiteral("OK")}, Answer::Ok, Answer::Ok},
        {Buttons::OkCancel, false, {QStringLiteral("OK"), QStringLiteral("キャンセル")}, Answer::Cancel, Answer::Ok},
        {Buttons::YesNo, false, {QStringLiteral("はい(&Y)"), QStringLiteral("いいえ(&N)")}, Answer::No, Answer::Yes},
        {Buttons::YesNo, true, {QStringLiteral("はい(&Y)"), QStringLiteral("いいえ(&N)")}, Answer::No, Answer::No},
        {Buttons::YesNoCancel, false, {QStringLiteral("はい(&Y)"), QStringLiteral("いいえ(&N)"), QStringLiteral("キャンセル")},
         Answer::Cancel, Answer::Yes},
        {Buttons::YesCancel, false, {QStringLiteral("はい(&Y)"), QStringLiteral("キャンセル")}, Answer::Cancel, Answer::Yes},
    };
    const Answer byCaption[] = {Answer::Ok, Answer::Cancel, Answer::Yes, Answer::No};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.captions.join(u'/').toStdString() + (c.defaultNo ? " default No" : ""));
        const Message m{Icon::Question, c.buttons, QStringLiteral("確認"), QStringLiteral("削除しますか。"), c.defaultNo};
        {
            MessageBox box(m, {});
            QStringList captions;
            for (QPushButton* b : box.findChildren<QPushButton*>()) captions << b->text();
            EXPECT_EQ(captions, c.captions);
            for (Answer a : byCaption) {
                if (!box.button(a)) continue;
                MessageBox clicked(m, {});
                clicked.show();
                clicked.button(a)->click();
                EXPECT_EQ(clicked.answer(), a);
                EXPECT_FALSE(clicked.isVisible());
            }
        }
        {
            MessageBox box(m, {});
            box.show();
            settle();
            QTest::keyClick(&box, Qt::Key_Escape);
            EXPECT_EQ(box.answer(), c.escape);
            EXPECT_FALSE(box.isVisible());
        }
        {
            MessageBox box(m, {});
            box.show();
            settle();
            box.close();
            EXPECT_EQ(box.answer(), c.escape);
        }
        {
            MessageBox box(m, {});
            box.show();
            settle();
            QTest::keyClick(&box, Qt::Key_Return);
            EXPECT_EQ(box.answer(), c.enter);
            EXPECT_FALSE(box.isVisible());
        }
    }
}

// The texts break lines as the boxes they were written for did: "\r\n",
// "\n\r" and a lone "\r" are each one break.
TEST(MessageBox, EachWayOfBreakingALineIsOneBreak)
{
    MessageBox box(Message{Icon::None, Buttons::Ok, QString(), QStringLiteral("一\r\n二\n\r三\r四\n五")}, {});
    EXPECT_EQ(box.text(), QStringLiteral("一\n二\n三\n四\n五"));
    EXPECT_EQ(box.windowTitle(), QString());
    MessageBox titled(Message{Icon::Error, Buttons::Ok, QStringLiteral("エラー"), QStringLiteral("<b>x</b>")}, {});
    EXPECT_EQ(titled.windowTitle(), QStringLiteral("エラー"));
    EXPECT_EQ(titled.findChild<QLabel*>(QStringLiteral("MessageText"))->textFormat(), Qt::PlainText);
}

} // namespace

// Qt's own windows speak Japanese like the rest of the program: the file
// choosers, the colour chooser, the print dialog and an input field's menu.
#include "platform/GuardedApplication.h"

#include <QAbstractButton>
#include <QAction>
#include <QColorDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <gtest/gtest.h>
#include <memory>

namespace {

bool isJapanese(const QString& text)
{
    for (QChar c : text)
        if ((c.unicode() >= 0x3040 && c.unicode() <= 0x30FF) || (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF))
            return true;
    return false;
}

// The captions of the window's labels and buttons, without the mnemonic mark.
QStringList captions(const QWidget* window)
{
    QStringList out;
    for (const QLabel* l : window->findChildren<QLabel*>())
        if (!l->text().trimmed().isEmpty()) out << l->text();
    for (const QAbstractButton* b : window->findChildren<QAbstractButton*>())
        if (!b->text().trimmed().isEmpty()) out << b->text();
    for (QString& t : out) t.remove(u'&');
    return out;
}

// None of Qt's English captions, and Japanese ones in their place.
void expectJapanese(const QWidget* window, const QStringList& english)
{
    const QStringList shown = captions(window);
    ASSERT_FALSE(shown.isEmpty());
    int japanese = 0;
    for (const QString& t : shown) {
        if (isJapanese(t)) ++japanese;
        EXPECT_FALSE(english.contains(t)) << t.toStdString();
    }
    EXPECT_GE(japanese, 2) << shown.join(u'|').toStdString();
}

class QtTranslations : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(GuardedApplication::loadQtTranslations(QLocale(QLocale::Japanese, QLocale::Japan))); }
    void TearDown() override { GuardedApplication::loadQtTranslations(QLocale::system()); }
};

TEST_F(QtTranslations, FileChoosersForOpeningAndSaving)
{
    for (QFileDialog::AcceptMode mode : {QFileDialog::AcceptOpen, QFileDialog::AcceptSave}) {
        QFileDialog chooser;
        chooser.setOption(QFileDialog::DontUseNativeDialog);
        chooser.setAcceptMode(mode);
        chooser.show();
        expectJapanese(&chooser, {QStringLiteral("Look in:"), QStringLiteral("File name:"), QStringLiteral("Files of type:"),
                                  QStringLiteral("Open"), QStringLiteral("Save"), QStringLiteral("Cancel")});
        chooser.hide();
    }
}

TEST_F(QtTranslations, ColourChooser)
{
    QColorDialog chooser;
    chooser.setOption(QColorDialog::DontUseNativeDialog);
    chooser.show();
    expectJapanese(&chooser, {QStringLiteral("Basic colors"), QStringLiteral("Custom colors"),
                              QStringLiteral("Add to Custom Colors"), QStringLiteral("Cancel"), QStringLiteral("Hue:")});
}

TEST_F(QtTranslations, PrintDialog)
{
    QPrinter printer;
    QPrintDialog dialog(&printer);
    expectJapanese(&dialog, {QStringLiteral("Print"), QStringLiteral("Cancel"), QStringLiteral("Properties"),
                             QStringLiteral("Copies:"), QStringLiteral("Options")});
}

TEST_F(QtTranslations, InputFieldMenu)
{
    QLineEdit field(QStringLiteral("走れメロス"));
    std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    QStringList texts;
    for (const QAction* a : menu->actions())
        if (!a->isSeparator()) texts << a->text();
    ASSERT_FALSE(texts.isEmpty());
    for (const QString& t : texts) EXPECT_TRUE(isJapanese(t)) << t.toStdString();
}

} // namespace

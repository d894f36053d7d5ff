// Qt's own windows speak Japanese like the rest of the program: the file
// choosers, the colour chooser, the print dialog and an input field's menu.
#include "platform/GuardedApplication.h"

#include <QAbstractButton>
#include <QAction>
#include <QColorDialog>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTreeView>
#include <gtest/gtest.h>
#include <memory>

namespace {

// True if any character lies in the kana range 0x3040–0x30FF or the common ideograph range
// 0x4E00–0x9FFF.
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
    // Non-blank label texts first, then button texts, in findChildren order.
    QStringList out;
    for (const QLabel* l : window->findChildren<QLabel*>())
        if (!l->text().trimmed().isEmpty()) out << l->text();
    for (const QAbstractButton* b : window->findChildren<QAbstractButton*>())
        if (!b->text().trimmed().isEmpty()) out << b->text();
    // Removing & turns "&Open" into "Open", so the caption can match the English list.
    for (QString& t : out) t.remove(u'&');
    return out;
}

// None of Qt's English captions, and Japanese ones in their place.
void expectJapanese(const QWidget* window, const QStringList& english)
{
    const QStringList shown = captions(window);
    ASSERT_FALSE(shown.isEmpty());
    // At least two Japanese captions are required on top of no English ones, so a window that is
    // not translated, or translated in only one place, fails.
    int japanese = 0;
    for (const QString& t : shown) {
        if (isJapanese(t)) ++japanese;
        EXPECT_FALSE(english.contains(t)) << t.toStdString();
    }
    EXPECT_GE(japanese, 2) << shown.join(u'|').toStdString();
}

class QtTranslations : public ::testing::Test {
protected:
    // Each test loads the Japanese Qt translations, and the load must succeed. TearDown reloads
    // the program's own locale for the tests that follow.
    void SetUp() override { ASSERT_TRUE(GuardedApplication::loadQtTranslations(QLocale(QLocale::Japanese, QLocale::Japan))); }
    void TearDown() override { GuardedApplication::loadQtTranslations(GuardedApplication::programLocale()); }
};

TEST_F(QtTranslations, FileChoosersForOpeningAndSaving)
{
    for (QFileDialog::AcceptMode mode : {QFileDialog::AcceptOpen, QFileDialog::AcceptSave}) {
        QFileDialog chooser;
        // Qt's own widget dialog is needed: a native dialog has no Qt child widgets to read.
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
    // The print dialog is checked without being shown.
    QPrintDialog dialog(&printer);
    expectJapanese(&dialog, {QStringLiteral("Print"), QStringLiteral("Cancel"), QStringLiteral("Properties"),
                             QStringLiteral("Copies:"), QStringLiteral("Options")});
}

TEST_F(QtTranslations, InputFieldMenu)
{
    QLineEdit field(QStringLiteral("走れメロス"));
    // The caller owns the returned menu, so unique_ptr deletes it.
    std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    QStringList texts;
    for (const QAction* a : menu->actions())
        if (!a->isSeparator()) texts << a->text();
    ASSERT_FALSE(texts.isEmpty());
    for (const QString& t : texts) EXPECT_TRUE(isJapanese(t)) << t.toStdString();
}

// The program as it starts, whatever the system's language: with
// LANG=en_US.UTF-8 the file chooser was English ("Look in", "Choose"), as
// Qt's translation of the system's language was loaded first; its list said
// "Folder", "1 bytes" and "13 Dec 2026" in any language.
TEST(QtTranslationsAtStart, DialogsSpeakJapanese)
{
    // Runs with the program's start-up setup: the default locale is Japanese, and 1234567 prints
    // without group separators.
    EXPECT_EQ(QLocale().language(), QLocale::Japanese);
    EXPECT_EQ(QLocale().toString(1234567), QStringLiteral("1234567"));   // no grouping, as before
    QTemporaryDir dir;
    // A subfolder and a five-byte file give the list one row of each kind.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    QFile small(dir.filePath(QStringLiteral("a.txt")));
    ASSERT_TRUE(small.open(QIODevice::WriteOnly));
    small.write("12345");
    small.close();
    QFileDialog chooser;
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    chooser.setDirectory(dir.path());
    chooser.show();
    EXPECT_EQ(chooser.locale().language(), QLocale::Japanese);
    expectJapanese(&chooser, {QStringLiteral("Look in:"), QStringLiteral("File name:"), QStringLiteral("Files of type:"),
                              QStringLiteral("Open"), QStringLiteral("Choose"), QStringLiteral("Cancel")});
    // The chooser's file system model fills in the background. The loop below waits up to 5 s for
    // the folder's type text.
    auto* list = chooser.findChild<QFileSystemModel*>();
    ASSERT_NE(list, nullptr);
    // Column 2 is the type column, whose header and folder entry are checked below.
    const QModelIndex folder = list->index(dir.filePath(QStringLiteral("sub")), 2);
    QElapsedTimer waited;
    waited.start();
    while (folder.data().toString().isEmpty() && waited.elapsed() < 5000) QCoreApplication::processEvents();
    EXPECT_EQ(list->headerData(2, Qt::Horizontal).toString(), QStringLiteral("タイプ"));
    EXPECT_EQ(folder.data().toString(), QStringLiteral("フォルダー"));
    // The date as the list shows it, in the program's form rather than the system's ("13 Dec 2026").
    auto* shown = chooser.findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(shown, nullptr);
    // Read through the view's model and root index, which is the text the user sees. It is
    // compared with the modification time in yyyy/MM/dd HH:mm form.
    const QModelIndex date = shown->model()->index(folder.row(), 3, shown->rootIndex());
    EXPECT_EQ(date.data().toString(), list->lastModified(folder).toString(QStringLiteral("yyyy/MM/dd HH:mm")));
    const QModelIndex type = shown->model()->index(folder.row(), 2, shown->rootIndex());
    EXPECT_EQ(type.data().toString(), QStringLiteral("フォルダー"));
    const QModelIndex file = list->index(dir.filePath(QStringLiteral("a.txt")), 1);
    // The size column of the five-byte file.
    EXPECT_EQ(shown->model()->index(file.row(), 1, shown->rootIndex()).data().toString(), QStringLiteral("5 バイト"));
}

TEST(QtTranslationsAtStart, WhateverTheSystemLanguage)
{
    // The child runs set QUIRA_LANGUAGE_CHILD; the skip keeps this check from starting children
    // from inside a child.
    if (qEnvironmentVariableIsSet("QUIRA_LANGUAGE_CHILD")) GTEST_SKIP() << "the run inside the check";
    // The same test binary runs DialogsSpeakJapanese under each LANG. LC_ALL and LANGUAGE are
    // removed so that LANG alone sets the language, and the offscreen platform needs no display.
    for (const char* lang : {"en_US.UTF-8", "C.UTF-8", "de_DE.UTF-8"}) {
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("LC_ALL"));
        env.remove(QStringLiteral("LANGUAGE"));
        env.insert(QStringLiteral("LANG"), QString::fromLatin1(lang));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QUIRA_LANGUAGE_CHILD"), QStringLiteral("1"));
        run.setProcessEnvironment(env);
        run.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_filter=QtTranslationsAtStart.DialogsSpeakJapanese")});
        // Up to 60 s per child. A nonzero exit code means the dialog check failed there, and the
        // child's output is attached.
        ASSERT_TRUE(run.waitForFinished(60000)) << lang;
        EXPECT_EQ(run.exitCode(), 0) << lang << "\n" << run.readAllStandardOutput().toStdString();
    }
}

} // namespace

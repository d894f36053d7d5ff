#pragma once
// Dialogs host for tests: installed for its lifetime, it records every
// message and answers questions, modal windows and choosers from queues.
//
//   ScriptedDialogs dialogs;
//   dialogs.answer(Dialogs::Answer::Yes);
//   window.Button1Click();
//   EXPECT_EQ(dialogs.last().text, "...");
//   EXPECT_FALSE(dialogs.failed());
#include "platform/Dialogs.h"

#include <QColor>
#include <QDialog>
#include <QFont>
#include <QList>
#include <QStringList>
#include <functional>
#include <memory>

class ScriptedDialogs {
public:
    struct Shown {
        Dialogs::Message message;
        Dialogs::Answer answer;
    };

    ScriptedDialogs();
    ~ScriptedDialogs();
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

    // Queues, consumed first in first out.
    ScriptedDialogs& answer(Dialogs::Answer a);
    // Drives the next modal window: fill its fields, accept it, return its result.
    ScriptedDialogs& onExec(std::function<int(QDialog*)> handler);
    ScriptedDialogs& fileName(const QString& name);   // open and save choosers alike
    ScriptedDialogs& folder(const QString& path);
    ScriptedDialogs& color(const QColor& c);          // invalid: the chooser is cancelled
    ScriptedDialogs& font(const QFont& f);
    // Once the queues are empty: every question gets `a`, every file chooser
    // `fileName` and every folder chooser `folder` (no problem recorded).
    ScriptedDialogs& byDefault(Dialogs::Answer a, const QString& fileName = {}, const QString& folder = {});
    // Drives every modal window once the onExec queue is empty.
    ScriptedDialogs& execByDefault(std::function<int(QDialog*)> handler);
    // Called with every message as it is shown (the box is up at that moment).
    ScriptedDialogs& whenShown(std::function<void(const Dialogs::Message&)> probe);

    // What was shown.
    const QList<Shown>& shown() const;
    QStringList texts() const;
    Dialogs::Message last() const;   // empty message when nothing was shown
    int count() const;
    void clearShown();

    // A question or chooser came with nothing queued for it (it got No,
    // Cancel or an empty answer); problems() says which.
    bool failed() const;
    QStringList problems() const;
    // Queued answers and handlers nobody took.
    int pending() const;

private:
    class Host;
    std::shared_ptr<Host> m_host;
};

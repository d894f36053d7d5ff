/*
 * Answers the program's dialogs in tests from queues that a test fills through ScriptedDialogs'
 * chained setters. The constructor installs a Host as the Dialogs host, sharing it by pointer, and
 * the destructor removes it, so a second script alive at once would replace the first, and
 * destroying either would leave no host. Each dialog the program shows takes the front of its
 * queue, else a default set by byDefault or execByDefault, else a refusing answer plus an entry in
 * problems. Every message is kept in shown, whatever its buttons.
 */
#include "ScriptedDialogs.h"

#include <deque>
#include <optional>

class ScriptedDialogs::Host final : public Dialogs::Host {
public:
    Dialogs::Answer message(const Dialogs::Message& m) override
    {
        // The probe runs before the answer is chosen, while this message is not yet in shown.
        if (probe) probe(m);
        Dialogs::Answer a = Dialogs::Answer::Ok;
        // A message with only an Ok button takes nothing from the queues and records no problem.
        if (m.buttons != Dialogs::Buttons::Ok) {
            if (!answers.empty()) {
                a = answers.front();
                answers.pop_front();
            } else if (defaultAnswer) {
                a = *defaultAnswer;
            } else {
                // With no script and no default, a question gets the refusing answer: No for
                // Yes/No, Cancel for any other buttons. Its text goes into problems.
                a = m.buttons == Dialogs::Buttons::YesNo ? Dialogs::Answer::No : Dialogs::Answer::Cancel;
                problems.append(QStringLiteral("unanswered question: ") + m.text);
            }
        }
        shown.append({m, a});
        return a;
    }
    int exec(QDialog* dialog) override
    {
        // An unscripted modal window is rejected, and no problem is recorded for it.
        if (execs.empty()) return defaultExec ? defaultExec(dialog) : int(QDialog::Rejected);
        // The handler is taken off the queue before it runs, so a modal window it opens in turn
        // gets the next handler.
        auto handler = std::move(execs.front());
        execs.pop_front();
        return handler(dialog);
    }
    QString openFileName(const QString& title, const QString&, const QString&) override { return nextName(title); }
    QString saveFileName(const QString& title, const QString&, const QString&) override { return nextName(title); }
    QString folder(const QString& title, const QString&) override
    {
        // byDefault sets defaultFolder together with defaultAnswer, so a set defaultAnswer means
        // byDefault was called. The folder it gave may still be empty.
        if (folders.empty() && defaultAnswer) return defaultFolder;
        return take(folders, QStringLiteral("unanswered folder chooser: ") + title, QString());
    }
    bool color(QColor& inOut) override
    {
        // An invalid colour cancels the chooser, whether it was queued or is the fallback of an
        // empty queue; only the empty queue records a problem.
        const QColor c = take(colors, QStringLiteral("unanswered colour chooser"), QColor());
        if (!c.isValid()) return false;
        inOut = c;
        return true;
    }
    bool font(QFont& inOut) override
    {
        // Checked before take so that an empty queue gives false. The empty problem text later
        // passed to take is therefore never recorded.
        if (fonts.empty()) {
            problems.append(QStringLiteral("unanswered font chooser"));
            return false;
        }
        inOut = take(fonts, QString(), QFont());
        return true;
    }

    QString nextName(const QString& title)
    {
        // Open and save choosers draw from the one names queue, in the order they are shown.
        if (names.empty() && defaultAnswer) return defaultFileName;
        return take(names, QStringLiteral("unanswered file chooser: ") + title, QString());
    }
    template <typename T>
    T take(std::deque<T>& queue, const QString& problem, T fallback)
    {
        if (queue.empty()) {
            problems.append(problem);
            return fallback;
        }
        T v = std::move(queue.front());
        queue.pop_front();
        return v;
    }

    std::deque<Dialogs::Answer> answers;
    std::deque<std::function<int(QDialog*)>> execs;
    std::deque<QString> names;
    std::deque<QString> folders;
    std::deque<QColor> colors;
    std::deque<QFont> fonts;
    QList<Shown> shown;
    QStringList problems;
    std::optional<Dialogs::Answer> defaultAnswer;
    QString defaultFileName, defaultFolder;
    std::function<void(const Dialogs::Message&)> probe;
    std::function<int(QDialog*)> defaultExec;
};

ScriptedDialogs::ScriptedDialogs() : m_host(std::make_shared<Host>()) { Dialogs::setHost(m_host); }
ScriptedDialogs::~ScriptedDialogs() { Dialogs::setHost(nullptr); }

ScriptedDialogs& ScriptedDialogs::answer(Dialogs::Answer a)
{
    m_host->answers.push_back(a);
    return *this;
}
ScriptedDialogs& ScriptedDialogs::onExec(std::function<int(QDialog*)> handler)
{
    m_host->execs.push_back(std::move(handler));
    return *this;
}
ScriptedDialogs& ScriptedDialogs::fileName(const QString& name)
{
    m_host->names.push_back(name);
    return *this;
}
ScriptedDialogs& ScriptedDialogs::folder(const QString& path)
{
    m_host->folders.push_back(path);
    return *this;
}
ScriptedDialogs& ScriptedDialogs::color(const QColor& c)
{
    m_host->colors.push_back(c);
    return *this;
}
ScriptedDialogs& ScriptedDialogs::byDefault(Dialogs::Answer a, const QString& fileName, const QString& folder)
{
    m_host->defaultAnswer = a;
    m_host->defaultFileName = fileName;
    m_host->defaultFolder = folder;
    return *this;
}
ScriptedDialogs& ScriptedDialogs::execByDefault(std::function<int(QDialog*)> handler)
{
    m_host->defaultExec = std::move(handler);
    return *this;
}
ScriptedDialogs& ScriptedDialogs::whenShown(std::function<void(const Dialogs::Message&)> probe)
{
    m_host->probe = std::move(probe);
    return *this;
}
ScriptedDialogs& ScriptedDialogs::font(const QFont& f)
{
    m_host->fonts.push_back(f);
    return *this;
}

const QList<ScriptedDialogs::Shown>& ScriptedDialogs::shown() const { return m_host->shown; }

QStringList ScriptedDialogs::texts() const
{
    QStringList t;
    for (const Shown& s : m_host->shown) t.append(s.message.text);
    return t;
}

Dialogs::Message ScriptedDialogs::last() const
{
    // When nothing was shown, the result is an Ok message with no icon and empty text parts.
    return m_host->shown.isEmpty() ? Dialogs::Message{Dialogs::Icon::None, Dialogs::Buttons::Ok, {}, {}}
                                   : m_host->shown.last().message;
}

int ScriptedDialogs::count() const { return int(m_host->shown.size()); }
// Forgets the messages only; problems and the queues stay as they are.
void ScriptedDialogs::clearShown() { m_host->shown.clear(); }
bool ScriptedDialogs::failed() const { return !m_host->problems.isEmpty(); }
QStringList ScriptedDialogs::problems() const { return m_host->problems; }

int ScriptedDialogs::pending() const
{
    // Counts queued items only, leaving out the defaults from byDefault and execByDefault, so a
    // test can check that its script was used up.
    return int(m_host->answers.size() + m_host->execs.size() + m_host->names.size() + m_host->folders.size()
               + m_host->colors.size() + m_host->fonts.size());
}

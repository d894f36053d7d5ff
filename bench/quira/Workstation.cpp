#include "Workstation.h"

#include "data/U_MakeTable.h"
#include "platform/Dialogs.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <stdexcept>

namespace {

QStringList g_messages;
QString g_openFile;
QString g_saveFile;
Dialogs::Answer g_answer = Dialogs::Answer::Ok;
std::function<int(QDialog*)> g_onExec;

// Answers as a librarian at the desk would and notes every message, so the
// bench can tell a measured step that went wrong.
class BenchHost : public Dialogs::Host {
public:
    Dialogs::Answer message(const Dialogs::Message& m) override
    {
        g_messages << m.text;
        // A question gets the answer set for it; a plain message is acknowledged.
        return m.buttons == Dialogs::Buttons::Ok ? Dialogs::Answer::Ok : g_answer;
    }
    int exec(QDialog* dialog) override
    {
        if (g_onExec) return g_onExec(dialog);
        g_messages << QStringLiteral("(a modal window)");
        return QDialog::Rejected;
    }
    QString openFileName(const QString&, const QString&, const QString&) override { return g_openFile; }
    QString saveFileName(const QString&, const QString&, const QString&) override { return g_saveFile; }
    QString folder(const QString&, const QString&) override { return {}; }
    bool color(QColor&) override { return false; }
    bool font(QFont&) override { return false; }
};

} // namespace

Workstation::Workstation(const QString& programFolder, const QString& dataFolder)
{
    static const bool installed = [] {
        Dialogs::setHost(std::make_shared<BenchHost>());
        return true;
    }();
    Q_UNUSED(installed);
    QDir().mkpath(programFolder);
    const QString hm = QDir(programFolder).filePath(QStringLiteral("HM.db3"));
    if (!QFile::exists(hm)) {
        if (!QFile::copy(QStringLiteral(QUIRA_BUILD_DIR "/HM.db3"), hm))
            throw std::runtime_error("cannot install HM.db3 from " QUIRA_BUILD_DIR);
        QFile(hm).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    QDir::setCurrent(programFolder);
    m_dm = std::make_unique<TDM>();
    TMakeTable(*m_dm).MakeHead();
    m_dm->setHeadValue(QStringLiteral("PathName1"), TDM::withSeparator(dataFolder));
    // A library generated here starts as an empty file (SQLite takes it as
    // a new database): a missing one on a folder other than the default is
    // taken for a share not mounted yet, and asked about.
    const QString library = TDM::withSeparator(dataFolder) + QStringLiteral("QuiraData.db3");
    if (QDir().mkpath(dataFolder) && !QFile::exists(library)) {
        QFile empty(library);
        if (!empty.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot make " + library.toStdString());
    }
    if (!m_dm->SetDatabase()) throw std::runtime_error("cannot open the main database in " + dataFolder.toStdString());
}

Workstation::~Workstation() = default;

void Workstation::schemaSteps()
{
    TMakeTable t(*m_dm);
    t.MakeHead();
    t.MakeTBL();
}

QStringList Workstation::takeMessages()
{
    QStringList m;
    m.swap(g_messages);
    return m;
}

void Workstation::setOpenFile(const QString& file) { g_openFile = file; }
void Workstation::setSaveFile(const QString& file) { g_saveFile = file; }
void Workstation::setAnswer(Dialogs::Answer answer) { g_answer = answer; }

void Workstation::setOnExec(std::function<int(QDialog*)> handler) { g_onExec = std::move(handler); }

#pragma once
// A workstation of the program over a data folder: its own program folder
// with the installed work database, a data module connected to the main
// database, and the dialogs answered by the bench (any message is noted).
#include "data/U_DM.h"
#include "platform/Dialogs.h"

#include <QStringList>
#include <functional>

class QDialog;
#include <memory>

class Workstation {
public:
    // programFolder gets HM.db3 when it has none; the data module is then
    // connected to dataFolder (no schema step yet).
    Workstation(const QString& programFolder, const QString& dataFolder);
    ~Workstation();

    TDM& dm() { return *m_dm; }
    void schemaSteps();

    // Messages shown since the last call, and the file the next open dialog picks.
    static QStringList takeMessages();
    static void setOpenFile(const QString& file);
    // The file the next save dialog picks; empty: the dialog is cancelled.
    static void setSaveFile(const QString& file);
    // The answer to questions (Yes/No boxes); Ok, the default, declines them.
    static void setAnswer(Dialogs::Answer answer);
    // What a modal window (a report preview) meets; nullptr: it is noted as a message.
    static void setOnExec(std::function<int(QDialog*)> handler);

private:
    std::unique_ptr<TDM> m_dm;
};

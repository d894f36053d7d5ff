#pragma once
// A program folder with the installed work database and a data folder with
// a main database made by the real schema steps, in a fresh temporary
// folder. The current folder is the program folder while it lives.
#include "data/U_DM.h"
#include "data/U_MakeTable.h"
#include "platform/Sql.h"
#include "support/LibraryNote.h"
#include "support/ProgramFolder.h"

#include <gtest/gtest.h>
#include <memory>

class MainDbFolder {
public:
    MainDbFolder()
    {
        dm = std::make_unique<TDM>();
        TMakeTable(*dm).MakeHead();
        dm->setHeadValue(QStringLiteral("PathName1"), dataFolder());
        noteEarlierLibrary(*dm);
        EXPECT_TRUE(dm->SetDatabase());
        TMakeTable(*dm).MakeTBL();
    }
    ~MainDbFolder() { dm.reset(); }

    QString root() const { return m_folder.root(); }
    QString programFolder() const { return m_folder.program(); }
    QString dataFolder() const { return m_folder.data(); }
    QSqlDatabase db() const { return dm->mainDb(); }

    std::unique_ptr<TDM> dm;

private:
    ProgramFolder m_folder;
};

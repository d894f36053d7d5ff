#pragma once
// A program folder with the installed work database and a data folder with
// a main database made by the real schema steps, in a fresh temporary
// folder. The current folder is the program folder while it lives.
#include "data/U_DM.h"
#include "data/U_MakeTable.h"
#include "platform/Sql.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

class MainDbFolder {
public:
    MainDbFolder()
    {
        m_oldCurrent = QDir::currentPath();
        QDir(m_root.path()).mkpath(QStringLiteral("prog"));
        QDir(m_root.path()).mkpath(QStringLiteral("data"));
        QDir::setCurrent(programFolder());
        EXPECT_TRUE(QFile::copy(QStringLiteral(QUIRA_BUILD_DIR "/HM.db3"), programFolder() + QStringLiteral("HM.db3")));
        dm = std::make_unique<TDM>();
        TMakeTable(*dm).MakeHead();
        dm->setHeadValue(QStringLiteral("PathName1"), dataFolder());
        EXPECT_TRUE(dm->SetDatabase());
        TMakeTable(*dm).MakeTBL();
    }
    ~MainDbFolder()
    {
        dm.reset();
        QDir::setCurrent(m_oldCurrent);
    }

    QString root() const { return m_root.path() + QLatin1Char('/'); }
    QString programFolder() const { return root() + QStringLiteral("prog/"); }
    QString dataFolder() const { return root() + QStringLiteral("data/"); }
    QSqlDatabase db() const { return dm->mainDb(); }

    std::unique_ptr<TDM> dm;

private:
    QTemporaryDir m_root;
    QString m_oldCurrent;
};

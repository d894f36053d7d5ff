#pragma once
// A program folder whose installation settings point every look-up service
// at a local fixture server, real databases, one book row positioned in BOOK
// and scripted dialogs; answers are written from the services' formats.
#include "support/MainDbFolder.h"
#include "data/U_DM.h"
#include "platform/DataSet.h"
#include "platform/Sql.h"
#include "support/FixtureHttpServer.h"
#include "support/ScriptedDialogs.h"

#include <QFile>
#include <QSettings>
#include <QTcpServer>
#include <gtest/gtest.h>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace lookuptest {

// A port nobody listens on: taken from the system, then given back.
inline quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

class LookupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dm().IsbnLength = 13;
        dm().SilentLookup = 0;
        pointServicesAt(server.baseUrl());
        dm().MarcUserID = QStringLiteral("lib user");
        dm().MarcPassword = QStringLiteral("p&ss=wörd");
        Sql::exec(folder.db(), QStringLiteral("INSERT INTO Book (BOOK_ID) VALUES (1)"));
        openBook(1);
    }

    TDM& dm() { return *folder.dm; }
    QSqlDatabase db() { return folder.db(); }

    void pointServicesAt(const QString& base)
    {
        QSettings ini(folder.programFolder() + QStringLiteral("Quira.ini"), QSettings::IniFormat);
        for (const char* key : {"Lookup/NdlBaseUrl", "Lookup/MarcBaseUrl", "Lookup/RakutenBaseUrl"})
            ini.setValue(QLatin1String(key), base);
        ini.setValue(QStringLiteral("Lookup/RakutenApplicationId"), QStringLiteral("1234567890123456789"));
    }

    void openBook(qint64 id)
    {
        dm().BOOK->Close();
        dm().BOOK->Open();
        ASSERT_TRUE(dm().BOOK->Locate(QStringLiteral("BOOK_ID"), id));
    }

    // A recorded-style answer with the fixture server's address filled in.
    QByteArray answer(const QString& name)
    {
        QFile f(QStringLiteral(QUIRA_FIXTURES "/lookup/") + name);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        return f.readAll().replace("{BASE}", server.baseUrl().toUtf8());
    }
    void serve(const QString& path, const QString& file, const QByteArray& type = "application/xml")
    {
        server.serve(path, 200, type, answer(file));
    }

    // A column of the book as stored.
    QVariant stored(const QString& column, qint64 id = 1, const QString& table = QStringLiteral("Book"))
    {
        const QString key = table == QLatin1String("Book2") ? QStringLiteral("BOOK2_ID") : QStringLiteral("BOOK_ID");
        return Sql::scalar(db(), QStringLiteral("SELECT %1 FROM %2 WHERE %3=?").arg(column, table, key), {id});
    }

    MainDbFolder folder;
    FixtureHttpServer server;
    ScriptedDialogs dialogs;
};

} // namespace lookuptest

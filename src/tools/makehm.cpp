// Makes the work database installed with the program: its tables from the
// work database's creation script, with an empty settings table.
#include "data/U_MakeTable.h"
#include "platform/Sql.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: makehm HM.db3\n");
        return 2;
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("hm"));
        db.setDatabaseName(QString::fromLocal8Bit(argv[1]));
        if (!db.open()) return 1;
        try {
            Sql::runScript(db, TMakeTable::workScript());
        } catch (const Sql::Error& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("hm"));
    return 0;
}

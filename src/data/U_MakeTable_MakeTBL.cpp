#include "data/U_MakeTable.h"

#include "data/U_DM.h"
#include "platform/Sql.h"

// Stand-in until the main database's schema lands: only the settings rows.
void TMakeTable::MakeTBL()
{
    Sql::runScript(m_dm.mainDb(), QStringLiteral("CREATE TABLE IF NOT EXISTS Reg (ID INTEGER, N1 INTEGER)"));
}

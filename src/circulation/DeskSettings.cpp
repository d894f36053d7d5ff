/*
 * Reads and writes the desk's settings from three places: Reg row 2 through SQL, the head values
 * through dm.headValue, and this workstation's slots through Regist. The confirmation slots are
 * stored inverted, so 1 in P2 or P3 means the desk does not ask for confirmation.
 */
#include "circulation/DeskSettings.h"

#include "data/Regist.h"
#include "data/U_DM.h"
#include "platform/Sql.h"

#include <QSqlQuery>

namespace DeskSettings {

Shared readShared(TDM& dm, const QDate& today)
{
    Shared s;
    QSqlQuery reg = Sql::exec(dm.mainDb(), QStringLiteral("SELECT N1, N2, D2 FROM Reg WHERE ID=2"));
    if (reg.next()) {
        s.embargoDays = Sql::toInt(reg.value(0));
        s.fixedDue = Sql::toInt(reg.value(1)) == 1;
        s.fixedDate = Sql::toDate(reg.value(2));
    }
    // A missing row, or a D2 that is not a date, falls back to today.
    if (!s.fixedDate.isValid()) s.fixedDate = today;
    return s;
}

void saveFixedDue(TDM& dm, bool fixedDue, const QDate& due, bool switched)
{
    if (switched) {
        Sql::exec(dm.mainDb(), QStringLiteral("UPDATE Reg SET N2=?, D2=? WHERE ID=2"),
                  {fixedDue ? 1 : 0, Sql::dateValue(due)});
        return;
    }
    // One statement: the stored switch is compared as the update finds it.
    Sql::exec(dm.mainDb(), QStringLiteral("UPDATE Reg SET D2=? WHERE ID=2 AND (CASE WHEN N2=1 THEN 1 ELSE 0 END)=?"),
              {Sql::dateValue(due), fixedDue ? 1 : 0});
}

int loanDays(TDM& dm) { return Sql::toInt(dm.headValue(QStringLiteral("PM1"))); }

int lendingLimit(TDM& dm) { return Sql::toInt(dm.headValue(QStringLiteral("kashisuu"))); }

Choices readChoices(const Regist& regist) { return {regist.P(2) != 1, regist.P(3) != 1}; }

void saveChoices(Regist& regist, const Choices& choices)
{
    // P1 is set to 1 on every save, whatever the choices are.
    regist.setP(1, 1);
    regist.setP(2, choices.lendConfirm ? 0 : 1);
    regist.setP(3, choices.returnConfirm ? 0 : 1);
    regist.save();
}

} // namespace DeskSettings

#pragma once
// The lending desk's settings, apart from its window: the school's embargo
// and fixed due date in the shared Reg row 2, the loan period and limit in
// the head, and this workstation's confirmation choices in its Regist row.
#include <QDate>

class Regist;
class TDM;

namespace DeskSettings {

struct Shared {
    int embargoDays = 0;   // N1: days a newly registered book stays new
    bool fixedDue = false; // N2 = 1: every loan is due on fixedDate
    QDate fixedDate;       // D2; `today` when empty or not a date
};

// Reads Reg row 2; without the row, the defaults above. Throws Sql::Error.
Shared readShared(TDM& dm, const QDate& today);
// Stores the fixed due date's switch and date into Reg row 2 when this desk
// `switched` it. Otherwise the switch is left as it is stored, and the date
// is stored only while the stored switch is still the desk's: a fixed date
// another desk has put in force is not replaced. Throws Sql::Error.
void saveFixedDue(TDM& dm, bool fixedDue, const QDate& due, bool switched);

// The loan period in days and the number of books a borrower may hold.
int loanDays(TDM& dm);
int lendingLimit(TDM& dm);

// Whether the desk confirms a lending and a return (slots P2 and P3, 1 = no).
struct Choices {
    bool lendConfirm = true;
    bool returnConfirm = true;
};
Choices readChoices(const Regist& regist);
// Sets the choices and P1 (the desk was used) and writes the row. Throws Sql::Error.
void saveChoices(Regist& regist, const Choices& choices);

} // namespace DeskSettings

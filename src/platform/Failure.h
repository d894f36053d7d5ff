#pragma once
// What the user reads when a database or file action fails: one Japanese
// sentence for the kind of failure. The raw text of SQLite, Qt or the
// system ("attempt to write a readonly database Unable to fetch row ...")
// says nothing to a librarian, so it is kept only as the detail of the box.
#include <QString>

namespace Failure {

enum class Kind { None, Locked, ReadOnly, Full, NotFound, Damaged, Other };

// The kind a raw error text names (SQLite's and the system's own phrases);
// Other for an English error text of no known kind, None for anything else.
Kind kindOf(const QString& raw);
// The sentence shown for a kind (empty for None).
QString sentence(Kind kind);

struct Plain {
    QString text;     // what the box says
    QString detail;   // the raw text, empty when the message held none
};
// Splits a message into the program's own Japanese lines, followed by the
// sentence for the failure, and the raw English error text it carried.
// A message without raw error text comes back unchanged.
Plain plain(const QString& message);

// The raw text behind the message box being shown, empty when its message
// carried none. The dialogs layer sets it for as long as a box is up; the
// box offers it as its details, and tests read it from there.
QString shownDetail();
void setShownDetail(const QString& detail);

} // namespace Failure

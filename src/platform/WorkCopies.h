#pragma once
// Copies of the whole library made on the way (the restore's work copy, the
// backup's snapshot) hold every borrower's name. They are made in a folder
// of their own in the system's temporary folder, whose name says that it is
// one and which program made it; the folder goes when the action ends. One
// that a program killed or cut off by a power cut left behind is cleared at
// the next start.
#include <QString>

namespace WorkCopies {

// The template of a new folder for such copies, for QTemporaryDir:
// "<temporary folder>/quira-copy-<process id>-XXXXXX".
QString folderTemplate();

// Removes the folders of such copies that programs of this account left in
// the temporary folder and that no running program uses any more (the
// process that made one has ended). Returns how many were removed.
int clearStale();

} // namespace WorkCopies

#pragma once
// Where an installed program keeps its program folder. A program installed
// from the package is shared by every user of the computer, so each user
// works in an own program folder (~/Quira) with an own work database made
// from the template installed beside the program. A program started from
// its own folder (a build tree, scripts/run) keeps the current folder.
#include <QString>

namespace Installation {

// The work database template of an installed program, or empty when the
// program does not run from an installation.
QString workTemplate();

// The icon installed with the program, or empty when there is none.
QString iconFile();

// The user's program folder: QUIRA_PROGRAM_DIR when set, else ~/Quira.
QString userProgramFolder();

// Makes `folder` (when missing) the current folder and gives it the work
// database from `templateFile` when it has none; an existing one is kept,
// since it holds the workstation's settings. Returns the failure message,
// empty on success.
QString enterProgramFolder(const QString& folder, const QString& templateFile);

} // namespace Installation

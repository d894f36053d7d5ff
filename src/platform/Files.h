#pragma once
// Folder creation and the recursive copy used by backup, restore and the
// conversion of earlier data.
#include <QString>

class QWidget;

namespace Files {

// Creates the folder named by the path up to each separator ("\" or "/"),
// from the left; failures (already there, no access) are passed over. The
// last component is created only when a separator follows it. True when at
// least one folder was created. Never throws.
bool makeFolders(const QString& path);

// Copies a folder or a file into the destination folder, which is created
// first: the source arrives there under its own name (C:\D into E:\Bk\X gives
// E:\Bk\X\D\). A destination inside the source is refused. Symbolic links are
// copied as links, never followed. When files of the same name already lie
// in the way, one question asks whether to replace them; No copies nothing.
// True exactly when everything was copied.
bool copyFolder(QWidget* owner, const QString& source, const QString& destination);

// The question asked before files are replaced.
QString replaceQuestion();

// A data folder its group may write to is shared by several accounts: from
// then on the files this program creates get the group's write permission
// too (the process's umask lets it through), and `file`, made already, is
// given it when it lacks it. A folder of one account changes nothing.
void shareWithFolderGroup(const QString& folder, const QString& file);

} // namespace Files

#pragma once
// Folder creation, the recursive copy and removal used by backup, restore
// and the conversion of earlier data, and the checked reading and
// committing of whole files.
#include <QByteArray>
#include <QString>
#include <functional>

class QSaveFile;
class QWidget;

namespace Files {

// Creates the folder named by the path up to each separator ("\" or "/"),
// from the left; failures (already there, no access) are passed over. The
// last component is created only when a separator follows it. True when at
// least one folder was created. Never throws.
bool makeFolders(const QString& path);

// Copies a folder or a file into the destination folder, which is created
// first: the source arrives there under its own name (C:\D into E:\Bk\X gives
// E:\Bk\X\D\). A destination inside the source is refused. Symbolic links
// are read through: what they point to arrives as files and folders, and a
// link in the destination's way is replaced, never written through. A link
// that leads back into the folders being copied, or into the copy, fails the
// copy. When files of the same name already lie in the way, one question
// asks whether to replace them; No copies nothing.
// True exactly when everything was copied. Entries inside the source for
// which `skip` (given the entry's path) is true are left out; the question
// still counts them.
bool copyFolder(QWidget* owner, const QString& source, const QString& destination,
                const std::function<bool(const QString&)>& skip = {});

// Puts a finished work file in the target's place in one step (the target,
// if any, is replaced). False when it could not; the work file is then gone
// and the target as it was.
bool replaceWith(const QString& work, const QString& target);

// Gives a file made as a temporary file (mode 0600) the mode the files this
// program creates get: 0666 less the process's umask. True on success, and
// always where files have no such mode.
bool giveUsualMode(const QString& file);

// Deletes the file or folder with everything below it. A link, the given
// path included, is removed as a link: nothing it points to is touched.
// True when it is gone.
bool removeTree(const QString& path);

// The largest file read whole: as much as a workbook may unpack to, far
// above any catalogue or register a school exports.
constexpr qint64 kMaxWholeFileBytes = qint64(512) * 1024 * 1024;

// The whole content of a file into bytes. False when it is larger than
// kMaxWholeFileBytes, or cannot be opened or read to its end (on Windows, a
// file still open in a spreadsheet program); the message to show is then
// in *error.
bool readWhole(const QString& fileName, QByteArray& bytes, QString* error);

// Puts a file written through QSaveFile in its place. Its last block is
// written out and checked first: QSaveFile alone takes a block cut short
// (a full disk, a size limit) for a whole file. False, with the target as
// it was, when any write failed; the temporary file goes with the QSaveFile.
bool commit(QSaveFile& file);

// Whether two paths name one and the same existing file, however spelt:
// through links, "..", doubled separators or a second hard link (the same
// device and file number). False when either does not exist.
bool sameFile(const QString& a, const QString& b);

// The question asked before files are replaced.
QString replaceQuestion();

// A data folder its group may write to is shared by several accounts: from
// then on the files this program creates get the group's write permission
// too (the process's umask lets it through), and `file`, made already, is
// given it when it lacks it. A folder of one account changes nothing.
void shareWithFolderGroup(const QString& folder, const QString& file);

} // namespace Files

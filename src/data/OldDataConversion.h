#pragma once
// Bringing the tables of the previous revision into the main database: every
// old table file replaces the rows of the main table of its name, field by
// field in column order, in one transaction.
#include <QSqlDatabase>
#include <QString>
#include <functional>

class OldDatabase;

namespace OldDataConversion {

// The old data folder: "C:\Book" on Windows; elsewhere "Book" in the user's
// home folder, as the default data folder lies there.
QString oldFolder();
// Said when the old data folder is missing; names the folder where it is
// looked for.
QString missingFolderMessage();
// Where the old folder is copied to: the program folder's "Temp".
QString tempFolder(const QString& baseFolder);

struct Progress {
    std::function<void(int maximum)> startTable;   // before the rows of a table
    std::function<void()> step;                    // before each row
};

// Opens the old database on the folder (the copy), and in one transaction
// of the main database empties every main table that has an old file of its
// name and fills it with the old rows. A file whose table the main database
// lacks is skipped. The lending register's first column is its own record
// number, so its old fields land one column further on. Any failure rolls
// back and throws Sql::Error: nothing of the main database has changed then.
void importTables(QSqlDatabase db, OldDatabase& old, const QString& folder, const Progress& progress = {});

// Books of the old data without their not-for-loan or discarded flag get 0.
void setMissingFlags(QSqlDatabase db);

// Deletes the folder with everything in it; failures are passed over. A
// link is removed as a link: nothing it points to is touched.
void removeTree(const QString& folder);

} // namespace OldDataConversion

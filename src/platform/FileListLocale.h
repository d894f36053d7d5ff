#pragma once
// Qt's file chooser formats the dates and sizes of its list in the system's
// locale, whatever the program's: "13 Dec 2026" under C.UTF-8. Installed on
// the application, this gives every file chooser a list that shows them in
// the program's locale ("2026/12/13 10:15").
class QCoreApplication;

namespace FileListLocale {

void install(QCoreApplication* app);

} // namespace FileListLocale

#pragma once
// Holder of the built-in NDC seed list: the lines a new main database's
// classification master is filled from when no "NDC.CSV" lies beside the
// program. Same form as that file: a title line, then "code,name".
#include <QStringList>

class TListData {
public:
    // The title line followed by the 99 classes; the names keep their
    // full-width and half-width blanks exactly.
    static QStringList Lines();
};

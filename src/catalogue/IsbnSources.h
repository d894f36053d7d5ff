#pragma once
// Where the book windows look an ISBN up: the National Diet Library, Rakuten
// Books, both in either order, or the booksellers' catalogue.
#include <QString>

class QButtonGroup;
class QGroupBox;
class QWidget;
class TDM;

namespace IsbnSources {

// The group "ISBNの検索先" with one button per source in `sources`; 国会+楽天 is chosen.
QGroupBox* box(QWidget* parent, QButtonGroup* sources);

// Looks `isbn` up at the chosen source (the id of a button of box) and
// writes what is found into the row of `target`; no source looks nothing up.
void lookUp(TDM& dm, int source, const QString& isbn, const QString& target);

} // namespace IsbnSources

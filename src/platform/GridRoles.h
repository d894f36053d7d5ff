#pragma once
// Item roles that grids and the routines reading them share.
#include <Qt>

namespace GridRoles {
// Header role: a column's display width in characters.
inline constexpr int DisplayWidth = Qt::UserRole + 100;
}

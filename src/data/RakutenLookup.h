#pragma once
// The online bookshop's book search: its request address and the reader of
// its JSON answer, which is read as text in the order the shop sends it.
#include "data/LookupRecord.h"

#include <QString>

namespace RakutenLookup {

// `base` is scheme and host ("https://app.rakuten.co.jp").
QString searchUrl(const QString& base, const QString& isbn13, const QString& applicationId);

// Fills `rec` (emptied first, the ISBN stays, the volume emptied) from the
// answer text; commas of the answer arrive as blanks.
void parseAnswer(const QString& answer, TLookupRecord& rec);

} // namespace RakutenLookup

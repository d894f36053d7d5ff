#pragma once
// A work database that has worked with a library elsewhere before: its note
// names that other file. A test that points it at a new data folder then
// gets the library made there without the question a library gone from its
// own folder brings (a work database without any note asks for every folder
// but the default one, as one from an earlier release would).
#include "data/U_DM.h"

inline const QString& earlierLibrary()
{
    static const QString file = QStringLiteral("/elsewhere/QuiraData.db3");
    return file;
}

inline void noteEarlierLibrary(TDM& dm) { dm.setHeadValue(QStringLiteral("DataBaseName"), earlierLibrary()); }

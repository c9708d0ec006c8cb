#pragma once

#include <QString>

// Help and licences are real files, so that other programs can open them. They live in
// share/quivera next to the executable (the build tree) or one level up (an installed tree),
// the first found going up from the executable's folder.

// Full path of the bundled file or folder `name` ("Ayuda.txt", "Licencias"); empty when missing.
QString bundledFilePath(const QString& name);

// Replaces the folder searched (tests point it at an empty or missing folder). Empty restores
// the default search.
void setBundledDataDirectory(const QString& directory);

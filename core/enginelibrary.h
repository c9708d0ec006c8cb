#pragma once

#include <QString>

// The engine library the program plays with (libVLC), as it names itself.
namespace engine {
QString libraryVersion();
QString libraryChangeset();
// libVLC's own messages reach standard error: its errors only, or everything when verbose.
// Set before the player is made.
void setVerboseEngineLog(bool verbose);
} // namespace engine

#pragma once

#include <QString>

// The engine library the program plays with (libVLC), as it names itself.
namespace engine {
QString libraryVersion();
QString libraryChangeset();
} // namespace engine

#pragma once

// Small pieces of the libVLC layer shared by the engine thread's files (private to core).

#include "core/mediaengine.h"

#include <QString>

#include <vlc/vlc.h>

namespace engine {

PlayerState stateFromLibvlc(libvlc_state_t state);
// Why libvlc_new failed, in the user's words; `libvlcSymbol` locates libVLC's library.
QString instanceFailure(void* libvlcSymbol);
// Sends libVLC's messages to standard error instead of its own printing: errors only, unless
// the program was asked to be verbose.
void installLog(libvlc_instance_t* instance);
// The library's names, read once by the engine thread.
void rememberLibraryNames(const char* version, const char* changeset);

} // namespace engine

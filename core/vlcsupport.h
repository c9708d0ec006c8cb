#pragma once

// Small pieces of the libVLC layer shared by the engine thread's files (private to core).

#include "core/mediaengine.h"

#include <QString>

#include <vlc/vlc.h>

namespace engine {

// Marks the calling thread as one of ours that may call libVLC: the engine thread, and the
// threads that finish the stops it gave up waiting for (core/playerretirer.*). Each libVLC
// object is only ever touched by one of them at a time, handed over under a lock.
void markLibvlcThread();
// Ends the program with a message when the calling thread is not marked (a cheap
// thread-local read): a libVLC call from the main thread or one of libVLC's own would break
// the engine's threading contract.
void checkLibvlcThread(const char* where);
#define ENGINE_THREAD_ONLY() ::engine::checkLibvlcThread(__func__)

PlayerState stateFromLibvlc(libvlc_state_t state);
// Why libvlc_new failed, in the user's words; `libvlcSymbol` locates libVLC's library.
QString instanceFailure(void* libvlcSymbol);
// Sends libVLC's messages to standard error instead of its own printing: errors only, unless
// the program was asked to be verbose.
void installLog(libvlc_instance_t* instance);
// The library's names, read once by the engine thread.
void rememberLibraryNames(const char* version, const char* changeset);

} // namespace engine

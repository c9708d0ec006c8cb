#pragma once

#include "core/mediaengine.h"

#include <QStringList>

#include <chrono>
#include <memory>

namespace engine {

// How long the engine waits for libVLC before it goes on without it.
struct EngineDeadlines {
    // A stop (also the one before another media) that takes longer leaves its player behind
    // to finish on a thread of its own, and the engine goes on with a new player. A normal stop
    // takes up to the audio still buffered at a file's end: about 0.9 s measured at a clip's
    // end, up to ~1 s at an MP3's. 2 s leaves a good file's stop alone also on a loaded
    // machine, and keeps the wait for the next file short when libVLC is stuck in a read.
    std::chrono::milliseconds stop{2000};
    // At the end, how long the engine waits for the players it left behind to be released.
    std::chrono::milliseconds leftBehindAtExit{2000};
};

// The libVLC player: one libVLC instance and its media player, created with `options` in
// order. When libVLC cannot start, the player says why in startupError(). Tests shorten the
// deadlines to take the slow paths on purpose.
std::unique_ptr<Player> makeVlcPlayer(const QStringList& options,
                                      const EngineDeadlines& deadlines = {});

} // namespace engine

#pragma once

// A pause or a resume that libVLC has been given but may not have carried out yet (engine
// thread only; plain values). libVLC hands both to its input thread, which takes them up a
// little later (measured: 0.1 ms alone, 18 ms with a window drawing a video), and until then
// the player reads as before. A snapshot taken in between said "playing" right after a pause,
// and a Play pressed then paused again. libVLC never pauses or resumes by itself, so for a
// while after the last such command a reading of the other of the two is one not yet brought
// up to date, and the state asked for is the answer.

#include "core/mediaengine.h"

#include <chrono>
#include <optional>

namespace engine {

class PendingTransport {
public:
    using Clock = std::chrono::steady_clock;
    // Long past the slowest input thread seen; a command libVLC dropped shows after it.
    static constexpr std::chrono::milliseconds trustFor{5000};

    // A pause (Paused) or a resume (Playing) given to libVLC at `now`.
    void asked(PlayerState target, Clock::time_point now)
    {
        target_ = target;
        until_ = now + trustFor;
    }
    // A stop, a new media or a new input: nothing left to wait for.
    void clear() { target_.reset(); }

    // What to publish for libVLC's reading `read`. A reading of anything but the two (an end,
    // an error, a stop) ends the wait.
    PlayerState stateFor(PlayerState read, Clock::time_point now)
    {
        if (!target_)
            return read;
        if (now >= until_) {
            target_.reset();
            return read;
        }
        if (isBehind(read))
            return *target_;
        if (read != *target_)
            target_.reset();
        return read;
    }

private:
    bool isBehind(PlayerState read) const
    {
        if (*target_ == PlayerState::Paused)
            return read == PlayerState::Playing || read == PlayerState::Buffering;
        return read == PlayerState::Paused;
    }

    std::optional<PlayerState> target_;
    Clock::time_point until_;
};

} // namespace engine

#pragma once

// A play, pause or resume that libVLC has been given but may not have carried out yet
// (engine thread only; plain values). libVLC hands each to its input thread, which takes it
// up a little later (a pause: 0.1 ms alone, 18 ms with a window drawing a video), and until
// then the player reads as before. A snapshot taken in between said "playing" right after a
// pause, and a Play pressed then paused again; it said "stopped" right after the play of the
// next file, and the full-screen controls came back between two videos. libVLC never
// pauses, resumes or stops by itself, so for a while after the last such command a reading
// of the state it left is one not yet brought up to date, and the state asked for is the
// answer: Paused, Playing, or Opening for a new input.

#include "core/mediaengine.h"

#include <chrono>
#include <optional>

namespace engine {

class PendingTransport {
public:
    using Clock = std::chrono::steady_clock;
    // Long past the slowest input thread seen; a command libVLC dropped shows after it.
    static constexpr std::chrono::milliseconds trustFor{5000};

    // A pause (Paused), a resume (Playing) or the start of a new input (Opening) given to
    // libVLC at `now`.
    void asked(PlayerState target, Clock::time_point now)
    {
        target_ = target;
        until_ = now + trustFor;
    }
    // A stop, a new media or a new input: nothing left to wait for.
    void clear() { target_.reset(); }

    // What to publish for libVLC's reading `read`. A reading of anything but the state left or
    // the one asked for (an end, an error, a stop, the input moving on) ends the wait.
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
        switch (*target_) {
        case PlayerState::Paused:
            return read == PlayerState::Playing || read == PlayerState::Buffering;
        case PlayerState::Playing:
            return read == PlayerState::Paused;
        case PlayerState::Opening:
            return read == PlayerState::Stopped;
        default:
            return false;
        }
    }

    std::optional<PlayerState> target_;
    Clock::time_point until_;
};

} // namespace engine

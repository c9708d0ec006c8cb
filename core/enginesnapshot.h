#pragma once

// What the engine thread last saw of the player (EngineSnapshot), and what the main thread
// asked for since (PlayerExpectations): together they answer the player's queries without
// calling the engine. Plain values only; no engine object.

#include "core/mediaengine.h"

#include <QList>
#include <QSize>

#include <cstdint>
#include <optional>

namespace engine {

struct EngineSnapshot {
    // The last command the engine thread had carried out when it took this snapshot.
    std::uint64_t commandSerial = 0;
    std::uint64_t mediaSerial = 0;
    PlayerState state = PlayerState::Stopped;
    bool playing = false;
    std::int64_t timeMs = -1;
    bool seekable = false;
    QSize videoSize{0, 0};
    std::optional<int> volume;
    std::optional<bool> muted;
    double rate = 1;
    QList<Track> audioTracks;
    int audioTrack = -1;
    QList<Track> subtitleTracks;
    int subtitleTrack = -1;
    std::int64_t subtitleDelayMs = 0;
};

// A value the main thread asked for with command `serial`. Until the engine publishes a
// snapshot taken after that command, the value asked for is the answer: a snapshot from before
// the command must not undo what the user just did.
template <typename T>
struct Expected {
    T value{};
    std::uint64_t serial = 0;

    void set(const T& newValue, std::uint64_t commandSerial)
    {
        value = newValue;
        serial = commandSerial;
    }
    bool holds(const EngineSnapshot& snapshot) const { return serial > snapshot.commandSerial; }
    T or_(const EngineSnapshot& snapshot, const T& seen) const
    {
        return holds(snapshot) ? value : seen;
    }
};

// What transport commands (set media, play, pause, stop) lead to.
struct ExpectedTransport {
    std::uint64_t mediaSerial = 0;
    PlayerState state = PlayerState::Stopped;
    bool playing = false;
    // A new media or a stop: no time, no video, no tracks until the engine says otherwise.
    bool cleared = false;
};

// The main thread's record of its commands, and the answers it gives from it.
class PlayerExpectations {
public:
    void mediaSet(std::uint64_t mediaSerial, std::uint64_t serial)
    {
        transport_.set({mediaSerial, PlayerState::Stopped, false, true}, serial);
        time_.set(-1, serial);
    }
    void played(const EngineSnapshot& now, std::uint64_t serial)
    {
        ExpectedTransport next = transportOf(now);
        if (next.state == PlayerState::Paused) {
            next.state = PlayerState::Playing;
            next.playing = true;
        } else if (next.state != PlayerState::Playing && next.state != PlayerState::Buffering &&
                   next.state != PlayerState::Opening) {
            next.state = PlayerState::Opening;
            next.playing = false;
            next.cleared = true;
            time_.set(-1, serial);
        }
        transport_.set(next, serial);
    }
    void paused(const EngineSnapshot& now, std::uint64_t serial)
    {
        ExpectedTransport next = transportOf(now);
        if (!next.playing)
            return;
        next.state = PlayerState::Paused;
        next.playing = false;
        transport_.set(next, serial);
    }
    void stopped(const EngineSnapshot& now, std::uint64_t serial)
    {
        ExpectedTransport next = transportOf(now);
        next.state = PlayerState::Stopped;
        next.playing = false;
        next.cleared = true;
        transport_.set(next, serial);
        time_.set(-1, serial);
    }
    void timeSet(std::int64_t ms, std::uint64_t serial) { time_.set(ms, serial); }
    void volumeSet(int volume, std::uint64_t serial) { volume_.set(volume, serial); }
    void muteSet(bool muted, std::uint64_t serial) { muted_.set(muted, serial); }
    void rateSet(double rate, std::uint64_t serial) { rate_.set(rate, serial); }
    void audioTrackSet(int id, std::uint64_t serial) { audioTrack_.set(id, serial); }
    void subtitleTrackSet(int id, std::uint64_t serial) { subtitleTrack_.set(id, serial); }
    void subtitleDelaySet(std::int64_t ms, std::uint64_t serial)
    {
        subtitleDelay_.set(ms, serial);
    }

    // The answers: the snapshot, with what was asked for since laid over it.
    ExpectedTransport transportOf(const EngineSnapshot& now) const
    {
        return transport_.holds(now) ? transport_.value
                                     : ExpectedTransport{now.mediaSerial, now.state, now.playing,
                                                         false};
    }
    std::int64_t timeMs(const EngineSnapshot& now) const { return time_.or_(now, now.timeMs); }
    bool isSeekable(const EngineSnapshot& now) const { return !cleared(now) && now.seekable; }
    QSize videoSize(const EngineSnapshot& now) const
    {
        return cleared(now) ? QSize(0, 0) : now.videoSize;
    }
    std::optional<int> volume(const EngineSnapshot& now) const
    {
        return volume_.holds(now) && now.volume ? std::optional<int>(volume_.value) : now.volume;
    }
    std::optional<bool> muted(const EngineSnapshot& now) const
    {
        return muted_.holds(now) && now.muted ? std::optional<bool>(muted_.value) : now.muted;
    }
    double rate(const EngineSnapshot& now) const { return rate_.or_(now, now.rate); }
    QList<Track> audioTracks(const EngineSnapshot& now) const
    {
        return cleared(now) ? QList<Track>() : now.audioTracks;
    }
    int audioTrack(const EngineSnapshot& now) const
    {
        return audioTrack_.or_(now, cleared(now) ? -1 : now.audioTrack);
    }
    QList<Track> subtitleTracks(const EngineSnapshot& now) const
    {
        return cleared(now) ? QList<Track>() : now.subtitleTracks;
    }
    int subtitleTrack(const EngineSnapshot& now) const
    {
        return subtitleTrack_.or_(now, cleared(now) ? -1 : now.subtitleTrack);
    }
    std::int64_t subtitleDelayMs(const EngineSnapshot& now) const
    {
        return subtitleDelay_.or_(now, now.subtitleDelayMs);
    }

private:
    bool cleared(const EngineSnapshot& now) const
    {
        return transport_.holds(now) && transport_.value.cleared;
    }

    Expected<ExpectedTransport> transport_;
    Expected<std::int64_t> time_;
    Expected<int> volume_;
    Expected<bool> muted_;
    Expected<double> rate_;
    Expected<int> audioTrack_;
    Expected<int> subtitleTrack_;
    Expected<std::int64_t> subtitleDelay_;
};

} // namespace engine

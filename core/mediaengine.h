#pragma once

// What the program needs of a media engine: one player, the media items it plays, and the
// player's state events. libVLC implements it (core/vlcplayer.*, the only code that includes
// libVLC); tests script a fake (tests/support/fakeplayer.h).
//
// Threading contract, for every implementation:
// - Every operation is called on the main thread, and every Media is made, copied, queried and
//   dropped there. No engine object is ever retained, released or set off the main thread:
//   libVLC 3 counts media references with plain ints, so a retain or release on one of its
//   threads while the main thread does the same loses a count and frees the media twice.
// - PlayerDelegate::mediaPlayerStateChanged is called on whatever thread the engine raises the
//   event on (one of libVLC's threads, or the main thread for the Stopped event that stop()
//   sends before it returns), with the engine's locks held. It receives plain values only and
//   may do nothing but post them to the main thread.
// - The serial number in an event names the media the player had when it raised the event. A
//   player bumps it on the main thread right after it takes a new media, so an event of a
//   replaced media can be recognised on the main thread without touching any engine object.
// - setDelegate()/clearDelegate() return only once no callback runs any more, so the delegate
//   may be destroyed right after clearDelegate().

#include <QSize>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace engine {

enum class PlayerState {
    Stopped,
    Opening,
    Buffering,
    Ended,
    Error,
    Playing,
    Paused,
};

struct MediaStatistics {
    std::int32_t decodedVideo = 0;
    std::int32_t decodedAudio = 0;
    std::int32_t displayedPictures = 0;
    std::int32_t playedAudioBuffers = 0;
};

// A media item made by a player. A shared handle: copies refer to the same item, the last copy
// lets it go. Main thread only (see the contract above).
class Media {
public:
    // What an implementation keeps for one item.
    class Item {
    public:
        virtual ~Item() = default;
        // Length in milliseconds; -1 while unknown.
        virtual std::int64_t lengthMs() const = 0;
        virtual MediaStatistics statistics() const = 0;
    };

    Media() = default;
    Media(std::shared_ptr<const Item> item, std::uint64_t serial)
        : item_(std::move(item)), serial_(item_ ? serial : 0)
    {
    }

    bool isNull() const { return !item_; }
    explicit operator bool() const { return !isNull(); }
    // Unique per item a player makes; 0 for none.
    std::uint64_t serial() const { return serial_; }
    std::int64_t lengthMs() const { return item_ ? item_->lengthMs() : -1; }
    MediaStatistics statistics() const { return item_ ? item_->statistics() : MediaStatistics{}; }
    bool isSameAs(const Media& other) const { return item_ && item_ == other.item_; }
    // For the player that made it.
    const Item* item() const { return item_.get(); }

private:
    std::shared_ptr<const Item> item_;
    std::uint64_t serial_ = 0;
};

// A state change as the player saw it, in plain values.
struct StateEvent {
    PlayerState state = PlayerState::Stopped;
    std::uint64_t mediaSerial = 0; // the media the player had; 0 for none
    // The player is done with the media: it sends no more events for it and its statistics
    // are final. (An Ended event may come before the last decoded frames are counted.)
    bool finished = false;
};

class PlayerDelegate {
public:
    virtual ~PlayerDelegate() = default;
    // See the threading contract above: post the values to the main thread, nothing else.
    virtual void mediaPlayerStateChanged(const StateEvent& event) = 0;
};

// The one player of the process.
class Player {
public:
    virtual ~Player() = default;
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // Why the engine could not start, in the user's words; empty when it runs. A player that
    // did not start answers every query with "nothing" and ignores every command.
    virtual QString startupError() const = 0;
    bool isValid() const { return startupError().isEmpty(); }

    void setDelegate(PlayerDelegate* delegate)
    {
        std::lock_guard lock(delegateMutex_);
        delegate_ = delegate;
    }
    void clearDelegate() { setDelegate(nullptr); }

    // The native window the player draws video into (an X11 window id); 0 for none.
    virtual void setDrawable(quintptr windowId) = 0;
    void clearDrawable() { setDrawable(0); }
    virtual quintptr drawable() const = 0;

    // A new item for a local file or a URL; null when the engine cannot make one.
    virtual Media createMedia(const QUrl& url) = 0;
    // The next play uses this media; the event serial changes to its serial.
    virtual void setMedia(const Media& media) = 0;
    // Where the media the player was last given comes from; empty for none.
    virtual QUrl mediaUrl() const = 0;

    // Asynchronous, except that stop() waits for playback to end and sends Stopped itself.
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;

    virtual bool isPlaying() const = 0;
    virtual PlayerState state() const = 0;
    // Milliseconds; -1 without media.
    virtual std::int64_t timeMs() const = 0;
    virtual void setTimeMs(std::int64_t ms) = 0;
    virtual bool isSeekable() const = 0;
    virtual QSize videoSize() const = 0;

    // Volume and mute exist only while the engine has an audio output; without one the getters
    // answer nothing and the setters answer false.
    virtual std::optional<int> audioVolume() const = 0;
    virtual bool setAudioVolume(int volume) = 0;
    virtual std::optional<bool> isAudioMuted() const = 0;
    virtual bool setAudioMuted(bool muted) = 0;

    // Asks for a picture of the current video at `path`; it may appear there a moment later.
    virtual bool saveSnapshot(const QString& path, unsigned width, unsigned height) const = 0;

protected:
    Player() = default;

    // For implementations: hands an event to the delegate, on the calling thread.
    void notifyStateChanged(const StateEvent& event)
    {
        std::lock_guard lock(delegateMutex_);
        if (delegate_)
            delegate_->mediaPlayerStateChanged(event);
    }

private:
    std::mutex delegateMutex_;
    PlayerDelegate* delegate_ = nullptr;
};

} // namespace engine

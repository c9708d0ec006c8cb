#pragma once

// What the program needs of a media engine: one player, the media items it plays, and the
// player's state events. libVLC implements it (core/vlcplayer.*, the only code that includes
// libVLC); tests script a fake (tests/support/fakeplayer.h).
//
// Threading contract, for every implementation:
// - Every operation is called on the main thread, and every Media is made, copied, queried and
//   dropped there.
// - The libVLC player makes every libVLC call on one engine thread of its own (core/
//   vlcengine.*): libVLC 3's stop joins its input thread and can take seconds, and it counts
//   media references with plain ints, so one thread owns every libVLC object. Commands are
//   queued in order and return at once; none waits for libVLC, except waitForCommands().
// - Queries answer from the engine's last snapshot, which the engine thread publishes after
//   each batch of commands, on each event and every 100 ms while a media is loaded (so a query
//   is at most about 100 ms behind the engine). A query right after a command answers what the
//   command asked for (play: opening, or playing again after a pause; pause: paused; stop:
//   stopped; a seek: its target; volume, mute, rate, tracks: the value set) until a snapshot
//   taken after that command comes; from then on the engine's own reading. libVLC takes a
//   play, pause or resume up on its input thread, after the engine's call has returned: the
//   engine's reading says opening, paused or playing as asked from the call on (for at most
//   5 s, or until the media moves on, ends, fails or stops), so a query never goes back to the
//   state before.
// - PlayerDelegate::mediaPlayerStateChanged is called on an engine thread (libVLC's or ours),
//   possibly with engine locks held. It receives plain values only and may do nothing but
//   post them to the main thread. A snapshot at least as new as the event is published before
//   the event is delivered.
// - The serial number in an event names the media the player had when it raised the event, so
//   an event of a replaced media can be recognised on the main thread without touching any
//   engine object.
// - setDelegate()/clearDelegate() return only once no callback runs any more, so the delegate
//   may be destroyed right after clearDelegate().

#include <QList>
#include <QSize>
#include <QString>
#include <QUrl>

#include <chrono>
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
    // The media's audio or subtitle tracks, or the chosen ones, changed.
    bool tracksChanged = false;
};

// One audio or subtitle track of the current media.
struct Track {
    int id = -1;      // the engine's id, for the setters
    QString language; // as the file names it ("spa", "es", "eng"…); empty when unknown
    QString title;    // the track's own description; empty when none
    bool operator==(const Track&) const = default;
};

// How a media starts, fixed when it is made.
struct MediaOptions {
    // Playback starts here, without showing or playing what comes before; 0 is the beginning.
    std::int64_t startTimeMs = 0;
    // Subtitle files loaded with the media, as if they were beside it.
    QList<QUrl> subtitleFiles;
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

    // Files that may hold a picture are on their way: the engine may ready its video output
    // meanwhile, so that the first one shows sooner. Nothing else changes; it may do nothing.
    virtual void prepareVideoOutput() {}

    // A new item for a local file or a URL; null when the engine cannot make one.
    virtual Media createMedia(const QUrl& url, const MediaOptions& options = {}) = 0;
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

    // Playback speed, 1 for normal; the audio keeps its pitch. Applies to every media until
    // changed.
    virtual double rate() const = 0;
    virtual void setRate(double rate) = 0;

    // The current media's tracks, as far as the engine has opened them (an event with
    // tracksChanged says when that changes). -1: none chosen (subtitles off).
    virtual QList<Track> audioTracks() const = 0;
    virtual int audioTrack() const = 0;
    virtual void setAudioTrack(int id) = 0;
    virtual QList<Track> subtitleTracks() const = 0;
    virtual int subtitleTrack() const = 0;
    virtual void setSubtitleTrack(int id) = 0;
    // Adds a subtitle file to the current media, chosen at once when `select`.
    virtual void addSubtitleFile(const QUrl& file, bool select) = 0;
    // Subtitles shown this much later (negative: earlier) than the file says.
    virtual std::int64_t subtitleDelayMs() const = 0;
    virtual void setSubtitleDelayMs(std::int64_t ms) = 0;

    // Waits until the engine has carried out every command given so far, at most `bound`; true
    // when it has. For the moments the main thread must know the engine is done with
    // something: the window it draws into going away, and the end of the program.
    virtual bool waitForCommands(std::chrono::milliseconds bound) const = 0;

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

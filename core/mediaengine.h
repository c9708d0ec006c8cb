#pragma once

// The only door to libVLC. Nothing outside core/mediaengine.cpp includes libVLC's headers.
//
// Threading contract:
// - Every operation is called on the main thread.
// - PlayerDelegate::mediaPlayerStateChanged is called on the thread libVLC raises the event on:
//   one of libVLC's own threads, or the main thread for the Stopped event that stop() sends
//   before it returns. libVLC holds its event lock meanwhile. The delegate may only read the
//   player's state() and currentMedia() there, and must move any other work to the main thread.
//   It must never call stop, play, setMedia or release anything that can wait on the player.
// - clearDelegate() returns only once no callback runs any more, so the delegate may be
//   destroyed right after it.

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

struct libvlc_instance_t;
struct libvlc_media_t;
struct libvlc_media_player_t;
struct libvlc_event_t;

namespace engine {

enum class PlayerState {
    Stopped,
    Opening,
    Buffering,
    Ended,
    Error,
    Playing,
    Paused,
    ElementaryStreamAdded,
};

struct MediaStatistics {
    std::int32_t decodedVideo = 0;
    std::int32_t decodedAudio = 0;
    std::int32_t displayedPictures = 0;
    std::int32_t playedAudioBuffers = 0;
};

// A shared, retained media handle. Copies share one libVLC reference; the last copy releases
// it, so a handle that crosses threads can never be freed while someone still compares it.
class Media {
public:
    Media() = default;

    bool isNull() const { return !handle_; }
    explicit operator bool() const { return !isNull(); }
    // Length in milliseconds; -1 while unknown.
    std::int64_t lengthMs() const;
    MediaStatistics statistics() const;
    // Same libVLC media object.
    bool isSameAs(const Media& other) const { return handle_ == other.handle_; }

private:
    friend class Player;
    explicit Media(libvlc_media_t* adoptedReference);
    std::shared_ptr<libvlc_media_t> handle_;
};

class Player;

class PlayerDelegate {
public:
    virtual ~PlayerDelegate() = default;
    // See the threading contract above.
    virtual void mediaPlayerStateChanged(Player& player) = 0;
};

// One libVLC instance and its single media player.
class Player {
public:
    explicit Player(const QStringList& options);
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    bool isValid() const { return player_ != nullptr; }

    void setDelegate(PlayerDelegate* delegate);
    void clearDelegate() { setDelegate(nullptr); }

    // The native window id (X11 window, HWND or NSView*) libVLC draws into; 0 clears it.
    void setDrawable(quintptr windowId);
    void clearDrawable() { setDrawable(0); }

    Media createMedia(const QUrl& fileUrl) const;
    void setMedia(const Media& media);
    Media currentMedia() const;

    void play();
    void pause();
    void stop();

    bool isPlaying() const;
    PlayerState state() const;
    std::int64_t timeMs() const;
    void setTimeMs(std::int64_t ms);
    bool isSeekable() const;
    QSize videoSize() const;

    // Volume and mute exist only while libVLC has an audio output; without one the getters
    // answer nothing and the setters answer false.
    std::optional<int> audioVolume() const;
    bool setAudioVolume(int volume);
    std::optional<bool> isAudioMuted() const;
    bool setAudioMuted(bool muted);

    bool saveSnapshot(const QString& path, unsigned width, unsigned height) const;

    static QString libraryVersion();
    static QString libraryChangeset();

private:
    static void onEvent(const libvlc_event_t* event, void* self);

    libvlc_instance_t* instance_ = nullptr;
    libvlc_media_player_t* player_ = nullptr;
    std::mutex delegateMutex_;
    PlayerDelegate* delegate_ = nullptr;
};

} // namespace engine

/*
 * Wraps a libVLC instance, its media player and its media in Qt and standard types. The
 * constructor makes the instance and then the player; if either fails, player_ stays null, and the
 * player calls do nothing or answer with a neutral value such as -1, false or Stopped. A Media
 * from createMedia() goes to setMedia(), and play() starts it. Changes come back from libVLC's own
 * threads through onEvent(), which shares delegate_ with setDelegate() under delegateMutex_.
 */
#include "core/mediaengine.h"

#include <vlc/vlc.h>

#include <vector>

namespace engine {

namespace {

// A player that has not run anything yet counts as Stopped, and so does a value not listed here.
PlayerState stateFromLibvlc(libvlc_state_t state)
{
    switch (state) {
    case libvlc_Opening:
        return PlayerState::Opening;
    case libvlc_Buffering:
        return PlayerState::Buffering;
    case libvlc_Playing:
        return PlayerState::Playing;
    case libvlc_Paused:
        return PlayerState::Paused;
    case libvlc_Ended:
        return PlayerState::Ended;
    case libvlc_Error:
        return PlayerState::Error;
    case libvlc_NothingSpecial:
    case libvlc_Stopped:
        break;
    }
    return PlayerState::Stopped;
}

// The player events that mean a change of state.
constexpr libvlc_event_type_t stateEvents[] = {
    libvlc_MediaPlayerOpening,          libvlc_MediaPlayerBuffering, libvlc_MediaPlayerPlaying,
    libvlc_MediaPlayerPaused,           libvlc_MediaPlayerStopped,   libvlc_MediaPlayerEndReached,
    libvlc_MediaPlayerEncounteredError, libvlc_MediaPlayerESAdded,
};

} // namespace

// Takes over the caller's reference without adding one, and releases it with the handle. A null
// reference leaves the Media empty.
Media::Media(libvlc_media_t* adoptedReference)
    : handle_(adoptedReference, [](libvlc_media_t* media) {
          if (media)
              libvlc_media_release(media);
      })
{
    if (!adoptedReference)
        handle_.reset();
}

std::int64_t Media::lengthMs() const
{
    return handle_ ? libvlc_media_get_duration(handle_.get()) : -1;
}

MediaStatistics Media::statistics() const
{
    MediaStatistics result;
    libvlc_media_stats_t stats{};
    // libVLC answers false while it has no statistics, and the result then keeps its defaults.
    if (handle_ && libvlc_media_get_stats(handle_.get(), &stats)) {
        result.decodedVideo = stats.i_decoded_video;
        result.decodedAudio = stats.i_decoded_audio;
        result.displayedPictures = stats.i_displayed_pictures;
        result.playedAudioBuffers = stats.i_played_abuffers;
    }
    return result;
}

Player::Player(const QStringList& options)
{
    // Owns the UTF-8 bytes that argv points into, so it must outlive the call to libvlc_new().
    std::vector<QByteArray> storage;
    std::vector<const char*> argv;
    storage.reserve(options.size());
    for (const QString& option : options) {
        storage.push_back(option.toUtf8());
        argv.push_back(storage.back().constData());
    }
    instance_ = libvlc_new(static_cast<int>(argv.size()), argv.data());
    if (!instance_)
        return;
    player_ = libvlc_media_player_new(instance_);
    if (!player_)
        return;
    libvlc_event_manager_t* events = libvlc_media_player_event_manager(player_);
    for (libvlc_event_type_t type : stateEvents)
        libvlc_event_attach(events, type, &Player::onEvent, this);
}

// The delegate goes first, because stopping raises events that must no longer reach it. The events
// are detached while the player, which owns their manager, still exists, and the instance is
// released last. After a constructor that failed halfway, only what was made is released.
Player::~Player()
{
    if (player_) {
        clearDelegate();
        libvlc_media_player_stop(player_);
        libvlc_event_manager_t* events = libvlc_media_player_event_manager(player_);
        for (libvlc_event_type_t type : stateEvents)
            libvlc_event_detach(events, type, &Player::onEvent, this);
        libvlc_media_player_release(player_);
    }
    if (instance_)
        libvlc_release(instance_);
}

// The lock is held during the call, so once setDelegate() returns, the previous delegate is not
// being called and will not be again. The delegate must be brief and must not call back into
// libVLC from here, which can deadlock. It gets no details of the event, only the player.
void Player::onEvent(const libvlc_event_t*, void* self)
{
    auto* player = static_cast<Player*>(self);
    std::lock_guard lock(player->delegateMutex_);
    if (player->delegate_)
        player->delegate_->mediaPlayerStateChanged(*player);
}

void Player::setDelegate(PlayerDelegate* delegate)
{
    std::lock_guard lock(delegateMutex_);
    delegate_ = delegate;
}

void Player::setDrawable(quintptr windowId)
{
    if (!player_)
        return;
    // Qt must see the keys and clicks over the video, not libVLC.
    libvlc_video_set_key_input(player_, false);
    libvlc_video_set_mouse_input(player_, false);
#if defined(Q_OS_WIN)
    libvlc_media_player_set_hwnd(player_, reinterpret_cast<void*>(windowId));
#elif defined(Q_OS_MACOS)
    libvlc_media_player_set_nsobject(player_, reinterpret_cast<void*>(windowId));
#else
    libvlc_media_player_set_xwindow(player_, static_cast<uint32_t>(windowId));
#endif
}

// Empty when there is no instance or libVLC makes no media.
Media Player::createMedia(const QUrl& fileUrl) const
{
    if (!instance_)
        return {};
    // A path, not the URL text: libVLC's own URI decoding trips over "#" and "%" in names.
    if (fileUrl.isLocalFile())
        return Media(libvlc_media_new_path(instance_, fileUrl.toLocalFile().toUtf8().constData()));
    return Media(libvlc_media_new_location(instance_, fileUrl.toEncoded().constData()));
}

// The player takes its own reference, so the caller's Media may go away afterwards. An empty Media
// leaves the player with none.
void Player::setMedia(const Media& media)
{
    if (player_)
        libvlc_media_player_set_media(player_, media.handle_.get());
}

Media Player::currentMedia() const
{
    // libVLC hands out a new reference here, which the Media adopts and later releases.
    return player_ ? Media(libvlc_media_player_get_media(player_)) : Media();
}

void Player::play()
{
    if (player_)
        libvlc_media_player_play(player_);
}

void Player::pause()
{
    // Sets the pause rather than toggling it, so a second call does not resume.
    if (player_)
        libvlc_media_player_set_pause(player_, 1);
}

// Waits for playback to end, so it must not be called from an event callback.
void Player::stop()
{
    if (player_)
        libvlc_media_player_stop(player_);
}

bool Player::isPlaying() const
{
    return player_ && libvlc_media_player_is_playing(player_) == 1;
}

PlayerState Player::state() const
{
    return player_ ? stateFromLibvlc(libvlc_media_player_get_state(player_)) : PlayerState::Stopped;
}

std::int64_t Player::timeMs() const
{
    return player_ ? libvlc_media_player_get_time(player_) : -1;
}

void Player::setTimeMs(std::int64_t ms)
{
    if (player_)
        libvlc_media_player_set_time(player_, ms);
}

bool Player::isSeekable() const
{
    return player_ && libvlc_media_player_is_seekable(player_) == 1;
}

QSize Player::videoSize() const
{
    unsigned width = 0;
    unsigned height = 0;
    if (!player_ || libvlc_video_get_size(player_, 0, &width, &height) != 0)
        return {0, 0};
    return {static_cast<int>(width), static_cast<int>(height)};
}

// A negative answer means that the volume is not known, for instance without an audio output; 0 is
// a real volume, silence.
std::optional<int> Player::audioVolume() const
{
    const int volume = player_ ? libvlc_audio_get_volume(player_) : -1;
    return volume < 0 ? std::nullopt : std::optional<int>(volume);
}

bool Player::setAudioVolume(int volume)
{
    return player_ && libvlc_audio_set_volume(player_, volume) == 0;
}

std::optional<bool> Player::isAudioMuted() const
{
    const int muted = player_ ? libvlc_audio_get_mute(player_) : -1;
    return muted < 0 ? std::nullopt : std::optional<bool>(muted == 1);
}

// The check asks whether a mute state is known, not whether it is on: a known "not muted" passes.
// It also covers a null player_, for which isAudioMuted() has no value.
bool Player::setAudioMuted(bool muted)
{
    // libvlc_audio_set_mute answers nothing; without an audio output it does nothing.
    if (!isAudioMuted())
        return false;
    libvlc_audio_set_mute(player_, muted ? 1 : 0);
    return true;
}

// With one of width and height 0, libVLC derives it from the other to keep the proportions; with
// both 0 it keeps the original size.
bool Player::saveSnapshot(const QString& path, unsigned width, unsigned height) const
{
    return player_ &&
           libvlc_video_take_snapshot(player_, 0, path.toUtf8().constData(), width, height) == 0;
}

QString Player::libraryVersion()
{
    return QString::fromUtf8(libvlc_get_version());
}

QString Player::libraryChangeset()
{
    return QString::fromUtf8(libvlc_get_changeset());
}

} // namespace engine

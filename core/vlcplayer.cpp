#include "core/vlcplayer.h"

#include "core/enginelibrary.h"
#include "core/localpath.h"

#include <QDir>
#include <QFileInfo>

#include <vlc/vlc.h>

#if __has_include(<dlfcn.h>)
#include <dlfcn.h>
#endif

#include <atomic>
#include <vector>

namespace engine {

namespace {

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

// The player events that mean a change of state, and the video output's arrival: with it the
// store learns at once that there is a picture, instead of at the next tick (up to 0.2 s
// later, with the idle overlay still covering the first frames).
constexpr libvlc_event_type_t stateEvents[] = {
    libvlc_MediaPlayerOpening,          libvlc_MediaPlayerBuffering, libvlc_MediaPlayerPlaying,
    libvlc_MediaPlayerPaused,           libvlc_MediaPlayerStopped,   libvlc_MediaPlayerEndReached,
    libvlc_MediaPlayerEncounteredError, libvlc_MediaPlayerESAdded,   libvlc_MediaPlayerVout,
};

// libVLC looks for its modules in "vlc/plugins" beside its own library.
QString pluginFolder()
{
#if __has_include(<dlfcn.h>)
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&libvlc_new), &info) && info.dli_fname)
        return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath() +
               QStringLiteral("/vlc/plugins");
#endif
    return {};
}

QString instanceFailure()
{
    const QString folder = pluginFolder();
    const bool hasModules =
        !folder.isEmpty() &&
        !QDir(folder).entryList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot).isEmpty();
    if (!folder.isEmpty() && !hasModules)
        return QStringLiteral("El motor de reproducción (libVLC) no pudo iniciarse: no encontró "
                              "sus módulos en «%1». Instala los módulos de VLC (en Debian, el "
                              "paquete vlc-plugin-base) y vuelve a abrir Quivera.")
            .arg(folder);
    return QStringLiteral("El motor de reproducción (libVLC) no pudo iniciarse: su instalación "
                          "está incompleta o dañada. Reinstala VLC y vuelve a abrir Quivera.");
}

// One libVLC media, released with the last copy of its handle (on the main thread).
class VlcMedia final : public Media::Item {
public:
    VlcMedia(libvlc_media_t* adopted, const QUrl& url) : media_(adopted), url_(url) {}
    ~VlcMedia() override { libvlc_media_release(media_); }
    VlcMedia(const VlcMedia&) = delete;
    VlcMedia& operator=(const VlcMedia&) = delete;

    libvlc_media_t* handle() const { return media_; }
    const QUrl& url() const { return url_; }

    std::int64_t lengthMs() const override { return libvlc_media_get_duration(media_); }

    MediaStatistics statistics() const override
    {
        MediaStatistics result;
        libvlc_media_stats_t stats{};
        if (libvlc_media_get_stats(media_, &stats)) {
            result.decodedVideo = stats.i_decoded_video;
            result.decodedAudio = stats.i_decoded_audio;
            result.displayedPictures = stats.i_displayed_pictures;
            result.playedAudioBuffers = stats.i_played_abuffers;
        }
        return result;
    }

private:
    libvlc_media_t* media_;
    QUrl url_;
};

class VlcPlayer final : public Player {
public:
    explicit VlcPlayer(const QStringList& options)
    {
        std::vector<QByteArray> storage;
        std::vector<const char*> argv;
        storage.reserve(options.size());
        for (const QString& option : options) {
            storage.push_back(option.toUtf8());
            argv.push_back(storage.back().constData());
        }
        instance_ = libvlc_new(static_cast<int>(argv.size()), argv.data());
        if (!instance_) {
            startupError_ = instanceFailure();
            return;
        }
        player_ = libvlc_media_player_new(instance_);
        if (!player_) {
            startupError_ = QStringLiteral("El motor de reproducción (libVLC) no pudo crear su "
                                           "reproductor. Reinstala VLC y vuelve a abrir Quivera.");
            return;
        }
        // Qt must see the keys and clicks over the video, not libVLC.
        libvlc_video_set_key_input(player_, false);
        libvlc_video_set_mouse_input(player_, false);
        libvlc_event_manager_t* events = libvlc_media_player_event_manager(player_);
        for (libvlc_event_type_t type : stateEvents)
            libvlc_event_attach(events, type, &VlcPlayer::onEvent, this);
    }

    ~VlcPlayer() override
    {
        clearDelegate();
        if (player_) {
            libvlc_media_player_stop(player_);
            libvlc_event_manager_t* events = libvlc_media_player_event_manager(player_);
            for (libvlc_event_type_t type : stateEvents)
                libvlc_event_detach(events, type, &VlcPlayer::onEvent, this);
            libvlc_media_player_release(player_);
        }
        if (instance_)
            libvlc_release(instance_);
    }

    QString startupError() const override { return startupError_; }

    void setDrawable(quintptr windowId) override
    {
        drawable_ = windowId;
        if (player_)
            libvlc_media_player_set_xwindow(player_, static_cast<uint32_t>(windowId));
    }
    quintptr drawable() const override { return drawable_; }

    Media createMedia(const QUrl& url) override
    {
        if (!instance_)
            return {};
        // A path, not the URL text: libVLC's own URI decoding trips over "#" and "%" in names.
        libvlc_media_t* media =
            url.isLocalFile()
                ? libvlc_media_new_path(instance_, LocalPath::fromUrl(url).constData())
                : libvlc_media_new_location(instance_, url.toEncoded().constData());
        if (!media)
            return {};
        return Media(std::make_shared<VlcMedia>(media, url), ++lastSerial_);
    }

    void setMedia(const Media& media) override
    {
        if (!player_)
            return;
        const auto* item = static_cast<const VlcMedia*>(media.item());
        libvlc_media_player_set_media(player_, item ? item->handle() : nullptr);
        // Kept here rather than asked of libVLC: reading its media retains it, and libVLC's
        // threads retain and release it meanwhile with plain counts.
        mediaUrl_ = item ? item->url() : QUrl();
        // From here on the events are the new media's.
        currentSerial_.store(media.serial(), std::memory_order_release);
    }

    QUrl mediaUrl() const override { return mediaUrl_; }

    void play() override
    {
        if (player_)
            libvlc_media_player_play(player_);
    }
    void pause() override
    {
        if (player_)
            libvlc_media_player_set_pause(player_, 1);
    }
    void stop() override
    {
        if (player_)
            libvlc_media_player_stop(player_);
    }

    bool isPlaying() const override
    {
        return player_ && libvlc_media_player_is_playing(player_) == 1;
    }
    PlayerState state() const override
    {
        return player_ ? stateFromLibvlc(libvlc_media_player_get_state(player_))
                       : PlayerState::Stopped;
    }
    std::int64_t timeMs() const override
    {
        return player_ ? libvlc_media_player_get_time(player_) : -1;
    }
    void setTimeMs(std::int64_t ms) override
    {
        if (player_)
            libvlc_media_player_set_time(player_, ms);
    }
    bool isSeekable() const override
    {
        return player_ && libvlc_media_player_is_seekable(player_) == 1;
    }
    QSize videoSize() const override
    {
        unsigned width = 0;
        unsigned height = 0;
        if (!player_ || libvlc_video_get_size(player_, 0, &width, &height) != 0)
            return {0, 0};
        return {static_cast<int>(width), static_cast<int>(height)};
    }

    std::optional<int> audioVolume() const override
    {
        const int volume = player_ ? libvlc_audio_get_volume(player_) : -1;
        return volume < 0 ? std::nullopt : std::optional<int>(volume);
    }
    bool setAudioVolume(int volume) override
    {
        return player_ && libvlc_audio_set_volume(player_, volume) == 0;
    }
    std::optional<bool> isAudioMuted() const override
    {
        const int muted = player_ ? libvlc_audio_get_mute(player_) : -1;
        return muted < 0 ? std::nullopt : std::optional<bool>(muted == 1);
    }
    bool setAudioMuted(bool muted) override
    {
        // libvlc_audio_set_mute answers nothing; without an audio output it does nothing.
        if (!isAudioMuted())
            return false;
        libvlc_audio_set_mute(player_, muted ? 1 : 0);
        return true;
    }

    bool saveSnapshot(const QString& path, unsigned width, unsigned height) const override
    {
        return player_ &&
               libvlc_video_take_snapshot(player_, 0, path.toUtf8().constData(), width, height) ==
                   0;
    }

private:
    // On the thread libVLC raises the event on: plain values only.
    static void onEvent(const libvlc_event_t* event, void* self)
    {
        auto* player = static_cast<VlcPlayer*>(self);
        PlayerState state;
        bool finished = false;
        switch (event->type) {
        // These two name their state; the player's may have moved on already (after an error
        // it turns to Ended within about a millisecond).
        case libvlc_MediaPlayerEndReached:
            state = PlayerState::Ended;
            break;
        case libvlc_MediaPlayerEncounteredError:
            state = PlayerState::Error;
            break;
        // Sent when the input thread has gone, at the end of every media (also one that failed
        // or was stopped). libVLC sends EndReached first and only then adds up the counters of
        // what was decoded; from here on they are final.
        case libvlc_MediaPlayerStopped:
            state = stateFromLibvlc(libvlc_media_player_get_state(player->player_));
            finished = true;
            break;
        default:
            state = stateFromLibvlc(libvlc_media_player_get_state(player->player_));
            break;
        }
        player->notifyStateChanged(
            StateEvent{state, player->currentSerial_.load(std::memory_order_acquire), finished});
    }

    libvlc_instance_t* instance_ = nullptr;
    libvlc_media_player_t* player_ = nullptr;
    QString startupError_;
    quintptr drawable_ = 0;
    QUrl mediaUrl_;
    std::uint64_t lastSerial_ = 0; // main thread
    std::atomic<std::uint64_t> currentSerial_{0};
};

} // namespace

std::unique_ptr<Player> makeVlcPlayer(const QStringList& options)
{
    return std::make_unique<VlcPlayer>(options);
}

QString libraryVersion()
{
    return QString::fromUtf8(libvlc_get_version());
}

QString libraryChangeset()
{
    return QString::fromUtf8(libvlc_get_changeset());
}

} // namespace engine

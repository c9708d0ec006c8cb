#include "core/vlcengine.h"

#include "core/audiofiles.h"
#include "core/enginelibrary.h"
#include "core/vlcsupport.h"

#include <QFile>
#include <QUrl>
#include <vlc/vlc.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

namespace engine {

namespace {

// Set on the engine thread; every function that calls libVLC checks it (cheap: one
// thread-local read), so a libVLC call from any other thread ends the program at once.
thread_local bool onEngineThread = false;

void checkEngineThread(const char* where)
{
    if (!onEngineThread) {
        std::fprintf(stderr, "Quivera: libVLC called off the engine thread (%s)\n", where);
        std::abort();
    }
}
#define ENGINE_THREAD_ONLY() checkEngineThread(__func__)

// The player events the engine thread follows: changes of state, the video output's arrival
// (the store learns at once that there is a picture), and changes of the tracks.
constexpr libvlc_event_type_t followedEvents[] = {
    libvlc_MediaPlayerOpening,          libvlc_MediaPlayerBuffering, libvlc_MediaPlayerPlaying,
    libvlc_MediaPlayerPaused,           libvlc_MediaPlayerStopped,   libvlc_MediaPlayerEndReached,
    libvlc_MediaPlayerEncounteredError, libvlc_MediaPlayerESAdded,   libvlc_MediaPlayerESDeleted,
    libvlc_MediaPlayerESSelected,       libvlc_MediaPlayerVout,
};

void onLibvlcEvent(const libvlc_event_t* event, void* engine)
{
    // On libVLC's thread, with its event lock held: queue the type, nothing else.
    static_cast<VlcEngine*>(engine)->queueEvent(event->type);
}

QList<Track> readTracks(libvlc_media_t* media, libvlc_track_type_t type,
                        libvlc_track_description_t* live)
{
    // The ids the input has now come from the live list; what the file says of each (its
    // language and title) from the media's track list.
    libvlc_media_track_t** described = nullptr;
    const unsigned count = media ? libvlc_media_tracks_get(media, &described) : 0;
    QList<Track> tracks;
    for (const libvlc_track_description_t* entry = live; entry; entry = entry->p_next) {
        if (entry->i_id < 0)
            continue;
        Track track;
        track.id = entry->i_id;
        for (unsigned i = 0; i < count; ++i) {
            const libvlc_media_track_t* info = described[i];
            if (info->i_type != type || info->i_id != entry->i_id)
                continue;
            track.language = QString::fromUtf8(info->psz_language).trimmed();
            track.title = QString::fromUtf8(info->psz_description).trimmed();
        }
        tracks.append(track);
    }
    if (described)
        libvlc_media_tracks_release(described, count);
    if (live)
        libvlc_track_description_list_release(live);
    return tracks;
}

} // namespace

struct VlcEngine::Task {
    std::uint64_t serial = 0; // 0: an event
    std::function<void(VlcEngine&)> work;
    int eventType = 0;
    std::uint64_t eventMedia = 0;
};

struct VlcEngine::Libvlc {
    struct Entry {
        libvlc_media_t* media = nullptr;
        std::shared_ptr<MediaFacts> facts;
        bool soundOnly = false; // named as an audio file: it makes no video output
    };
    libvlc_instance_t* instance = nullptr;
    libvlc_media_player_t* player = nullptr;
    std::map<std::uint64_t, Entry> media;
    std::uint64_t currentSerial = 0;
    libvlc_media_t* current = nullptr;
    std::shared_ptr<MediaFacts> currentFacts;
    // What the user asked for; given again to every new audio output (libVLC through
    // PulseAudio drops its output at every stop, and the next starts at the server's volume).
    std::optional<int> volume;
    std::optional<bool> muted;
    bool hasAudioOutput = false;
};

VlcEngine::VlcEngine(const QStringList& options, EventSink sink)
    : sink_(std::move(sink)), options_(options)
{
    thread_ = std::thread([this] { run(); });
}

VlcEngine::~VlcEngine()
{
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

QString VlcEngine::startupError() const
{
    std::unique_lock lock(mutex_);
    startedCondition_.wait(lock, [this] { return started_; });
    return startupError_;
}

std::uint64_t VlcEngine::submit(std::function<void(VlcEngine&)> work)
{
    std::uint64_t serial = 0;
    {
        std::lock_guard lock(mutex_);
        serial = ++submittedSerial_;
        tasks_.push_back(Task{serial, std::move(work), 0, 0});
    }
    wake_.notify_one();
    return serial;
}

void VlcEngine::queueEvent(int type)
{
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(Task{0, {}, type, eventSerial_.load(std::memory_order_acquire)});
    }
    wake_.notify_one();
}

bool VlcEngine::waitUntilDone(std::chrono::milliseconds bound) const
{
    std::unique_lock lock(mutex_);
    const std::uint64_t serial = submittedSerial_;
    return done_.wait_for(lock, bound, [&] { return doneSerial_ >= serial; });
}

EngineSnapshot VlcEngine::snapshot() const
{
    std::lock_guard lock(mutex_);
    return published_;
}

void VlcEngine::run()
{
    onEngineThread = true;
    start();
    std::unique_lock lock(mutex_);
    for (;;) {
        if (tasks_.empty() && !quit_) {
            if (polling_)
                wake_.wait_for(lock, pollInterval);
            else
                wake_.wait(lock);
        }
        if (tasks_.empty()) {
            if (quit_)
                break;
            lock.unlock();
            if (polling_ || dirty_)
                poll(false);
            lock.lock();
            continue;
        }
        Task task = std::move(tasks_.front());
        tasks_.pop_front();
        const bool more = !tasks_.empty();
        lock.unlock();
        if (task.serial == 0) {
            handleEvent(task.eventType, task.eventMedia);
        } else {
            if (vlc_->player && task.work)
                task.work(*this);
            executedSerial_ = task.serial;
            dirty_ = true;
            settleUntil_ = std::chrono::steady_clock::now() + settleTime;
            // A batch of commands is published once, when the queue has run dry.
            if (!more)
                poll(false);
        }
        lock.lock();
        if (task.serial != 0) {
            doneSerial_ = task.serial;
            done_.notify_all();
        }
    }
    lock.unlock();
    shutDown();
}

void VlcEngine::start()
{
    ENGINE_THREAD_ONLY();
    vlc_ = std::make_unique<Libvlc>();
    rememberLibraryNames(libvlc_get_version(), libvlc_get_changeset());
    std::vector<QByteArray> storage;
    std::vector<const char*> argv;
    storage.reserve(options_.size());
    for (const QString& option : options_) {
        storage.push_back(option.toUtf8());
        argv.push_back(storage.back().constData());
    }
    QString failure;
    vlc_->instance = libvlc_new(static_cast<int>(argv.size()), argv.data());
    if (!vlc_->instance) {
        failure = instanceFailure(reinterpret_cast<void*>(&libvlc_new));
    } else {
        installLog(vlc_->instance);
        vlc_->player = libvlc_media_player_new(vlc_->instance);
        if (!vlc_->player) {
            failure = QStringLiteral("El motor de reproducción (libVLC) no pudo crear su "
                                     "reproductor. Reinstala VLC y vuelve a abrir Quivera.");
        } else {
            // Qt must see the keys and clicks over the video, not libVLC.
            libvlc_video_set_key_input(vlc_->player, false);
            libvlc_video_set_mouse_input(vlc_->player, false);
            libvlc_event_manager_t* events = libvlc_media_player_event_manager(vlc_->player);
            for (libvlc_event_type_t type : followedEvents)
                libvlc_event_attach(events, type, &onLibvlcEvent, this);
        }
    }
    {
        std::lock_guard lock(mutex_);
        startupError_ = failure;
        started_ = true;
    }
    startedCondition_.notify_all();
}

void VlcEngine::shutDown()
{
    ENGINE_THREAD_ONLY();
    if (vlc_->player) {
        libvlc_media_player_stop(vlc_->player);
        libvlc_event_manager_t* events = libvlc_media_player_event_manager(vlc_->player);
        for (libvlc_event_type_t type : followedEvents)
            libvlc_event_detach(events, type, &onLibvlcEvent, this);
        libvlc_media_player_release(vlc_->player);
    }
    for (auto& [serial, entry] : vlc_->media)
        libvlc_media_release(entry.media);
    vlc_->media.clear();
    if (vlc_->instance) {
        libvlc_log_unset(vlc_->instance);
        libvlc_release(vlc_->instance);
    }
    vlc_.reset();
    videoWarmUp_.reset();
}

void VlcEngine::poll(bool readTracksToo)
{
    ENGINE_THREAD_ONLY();
    libvlc_media_player_t* player = vlc_->player;
    EngineSnapshot& seen = seen_;
    seen.commandSerial = executedSerial_;
    seen.mediaSerial = vlc_->currentSerial;
    if (player) {
        const PlayerState read = stateFromLibvlc(libvlc_media_player_get_state(player));
        seen.state = pendingTransport_.stateFor(read, std::chrono::steady_clock::now());
        seen.playing = seen.state != read ? seen.state == PlayerState::Playing
                                          : libvlc_media_player_is_playing(player) == 1;
        seen.timeMs = libvlc_media_player_get_time(player);
        seen.seekable = libvlc_media_player_is_seekable(player) == 1;
        unsigned width = 0;
        unsigned height = 0;
        if (libvlc_video_get_size(player, 0, &width, &height) != 0)
            width = height = 0;
        seen.videoSize = QSize(static_cast<int>(width), static_cast<int>(height));
        pictureShown_ = pictureShown_ || !seen.videoSize.isEmpty();
        seen.rate = libvlc_media_player_get_rate(player);

        const int volume = libvlc_audio_get_volume(player);
        const bool outputIsNew = volume >= 0 && !vlc_->hasAudioOutput;
        vlc_->hasAudioOutput = volume >= 0;
        if (outputIsNew)
            applyAudioSettings();
        const int readVolume = libvlc_audio_get_volume(player);
        const int muted = libvlc_audio_get_mute(player);
        seen.volume = readVolume < 0 ? std::nullopt : std::optional<int>(readVolume);
        seen.muted = muted < 0 ? std::nullopt : std::optional<bool>(muted == 1);

        seen.audioTrack = libvlc_audio_get_track(player);
        seen.subtitleTrack = libvlc_video_get_spu(player);
        seen.subtitleDelayMs = libvlc_video_get_spu_delay(player) / 1000;
        if (readTracksToo) {
            seen.audioTracks = readTracks(vlc_->current, libvlc_track_audio,
                                          libvlc_audio_get_track_description(player));
            seen.subtitleTracks = readTracks(vlc_->current, libvlc_track_text,
                                             libvlc_video_get_spu_description(player));
        }
    }
    if (vlc_->current && vlc_->currentFacts) {
        MediaStatistics statistics;
        libvlc_media_stats_t stats{};
        if (libvlc_media_get_stats(vlc_->current, &stats)) {
            statistics.decodedVideo = stats.i_decoded_video;
            statistics.decodedAudio = stats.i_decoded_audio;
            statistics.displayedPictures = stats.i_displayed_pictures;
            statistics.playedAudioBuffers = stats.i_played_abuffers;
        }
        vlc_->currentFacts->update(libvlc_media_get_duration(vlc_->current), statistics);
    }
    polling_ = (vlc_->current &&
                (seen.state == PlayerState::Opening || seen.state == PlayerState::Buffering ||
                 seen.state == PlayerState::Playing || seen.state == PlayerState::Paused)) ||
               std::chrono::steady_clock::now() < settleUntil_;
    dirty_ = false;
    std::lock_guard lock(mutex_);
    published_ = seen;
}

void VlcEngine::handleEvent(int type, std::uint64_t mediaSerial)
{
    StateEvent event;
    event.mediaSerial = mediaSerial;
    bool readTracksToo = false;
    switch (type) {
    case libvlc_MediaPlayerESAdded:
    case libvlc_MediaPlayerESDeleted:
    case libvlc_MediaPlayerESSelected:
        event.tracksChanged = true;
        readTracksToo = true;
        break;
    default:
        break;
    }
    poll(readTracksToo);
    switch (type) {
    // These two name their state; the player's may have moved on already (after an error it
    // turns to Ended within about a millisecond).
    case libvlc_MediaPlayerEndReached:
        event.state = PlayerState::Ended;
        break;
    case libvlc_MediaPlayerEncounteredError:
        event.state = PlayerState::Error;
        break;
    // Sent when the input thread has gone, at the end of every media (also one that failed or
    // was stopped). libVLC sends EndReached first and only then adds up the counters of what
    // was decoded; from here on they are final.
    case libvlc_MediaPlayerStopped:
        event.state = seen_.state;
        event.finished = true;
        break;
    default:
        event.state = seen_.state;
        break;
    }
    if (sink_)
        sink_(event);
}

void VlcEngine::applyAudioSettings()
{
    ENGINE_THREAD_ONLY();
    if (vlc_->volume)
        libvlc_audio_set_volume(vlc_->player, *vlc_->volume);
    if (vlc_->muted)
        libvlc_audio_set_mute(vlc_->player, *vlc_->muted ? 1 : 0);
}

void VlcEngine::createMedia(std::uint64_t mediaSerial, const QByteArray& path,
                            const QByteArray& location, const MediaOptions& options,
                            std::shared_ptr<MediaFacts> facts)
{
    ENGINE_THREAD_ONLY();
    // A path, not the URL text: libVLC's own URI decoding trips over "#" and "%" in names.
    libvlc_media_t* media = !path.isEmpty()
                                ? libvlc_media_new_path(vlc_->instance, path.constData())
                                : libvlc_media_new_location(vlc_->instance, location.constData());
    if (!media)
        return;
    if (options.startTimeMs > 0) {
        const QByteArray option =
            ":start-time=" + QByteArray::number(options.startTimeMs / 1000.0, 'f', 3);
        libvlc_media_add_option(media, option.constData());
    }
    for (const QUrl& file : options.subtitleFiles)
        libvlc_media_slaves_add(media, libvlc_media_slave_type_subtitle, 4,
                                file.toEncoded().constData());
    const bool soundOnly =
        !path.isEmpty() && isAudioFile(QUrl::fromLocalFile(QFile::decodeName(path)));
    vlc_->media[mediaSerial] = Libvlc::Entry{media, std::move(facts), soundOnly};
}

void VlcEngine::releaseMedia(std::uint64_t mediaSerial)
{
    ENGINE_THREAD_ONLY();
    const auto found = vlc_->media.find(mediaSerial);
    if (found == vlc_->media.end())
        return;
    if (vlc_->current == found->second.media) {
        // The player keeps its own reference; only our note of it goes.
        vlc_->current = nullptr;
        vlc_->currentFacts.reset();
    }
    libvlc_media_release(found->second.media);
    vlc_->media.erase(found);
}

void VlcEngine::setMedia(std::uint64_t mediaSerial)
{
    ENGINE_THREAD_ONLY();
    const auto found = vlc_->media.find(mediaSerial);
    libvlc_media_t* media = found != vlc_->media.end() ? found->second.media : nullptr;
    // Stops the previous input first, which can take up to the audio it still has buffered.
    pendingTransport_.clear();
    libvlc_media_player_set_media(vlc_->player, media);
    vlc_->current = media;
    vlc_->currentFacts = media ? found->second.facts : nullptr;
    vlc_->currentSerial = media ? mediaSerial : 0;
    vlc_->hasAudioOutput = false;
    seen_.audioTracks.clear();
    seen_.subtitleTracks.clear();
    // From here on the events are the new media's.
    eventSerial_.store(vlc_->currentSerial, std::memory_order_release);
    if (mediaSerial != 0 && !media) {
        // libVLC could not make the item: the store hears of it as of any media that fails.
        vlc_->currentSerial = mediaSerial;
        eventSerial_.store(mediaSerial, std::memory_order_release);
        queueEvent(libvlc_MediaPlayerEncounteredError);
    }
}

void VlcEngine::warmUpVideoOutput()
{
    ENGINE_THREAD_ONLY();
    // Once a picture has been shown the driver is loaded: nothing left to gain.
    if (pictureShown_)
        return;
    videoWarmUp_->start();
}

PlayerState VlcEngine::transportState()
{
    ENGINE_THREAD_ONLY();
    return pendingTransport_.stateFor(stateFromLibvlc(libvlc_media_player_get_state(vlc_->player)),
                                      std::chrono::steady_clock::now());
}

void VlcEngine::play()
{
    ENGINE_THREAD_ONLY();
    // libVLC's input thread takes it up later: a paused input resumes, a stopped player starts
    // a new one; one opening or playing already stays as it is.
    const PlayerState state = transportState();
    const auto now = std::chrono::steady_clock::now();
    if (state == PlayerState::Paused)
        pendingTransport_.asked(PlayerState::Playing, now);
    else if (state == PlayerState::Stopped)
        pendingTransport_.asked(PlayerState::Opening, now);
    else if (state == PlayerState::Ended || state == PlayerState::Error)
        pendingTransport_.clear();
    // The video output this play may make starts the driver only once the warm-up has; a song
    // makes none and does not wait.
    const auto current = vlc_->media.find(vlc_->currentSerial);
    if (current == vlc_->media.end() || !current->second.soundOnly)
        videoWarmUp_->waitUntilReady(std::chrono::seconds(2));
    // Without a media nothing starts.
    if (libvlc_media_player_play(vlc_->player) != 0)
        pendingTransport_.clear();
}

void VlcEngine::pause()
{
    ENGINE_THREAD_ONLY();
    // A media that cannot pause is stopped instead, which ends the wait.
    const PlayerState state = transportState();
    if (state == PlayerState::Playing || state == PlayerState::Buffering)
        pendingTransport_.asked(PlayerState::Paused, std::chrono::steady_clock::now());
    libvlc_media_player_set_pause(vlc_->player, 1);
}

void VlcEngine::stop()
{
    ENGINE_THREAD_ONLY();
    pendingTransport_.clear();
    libvlc_media_player_stop(vlc_->player);
    vlc_->hasAudioOutput = false;
}

void VlcEngine::setTime(std::int64_t ms)
{
    ENGINE_THREAD_ONLY();
    libvlc_media_player_set_time(vlc_->player, ms);
}

void VlcEngine::setVolume(int volume)
{
    ENGINE_THREAD_ONLY();
    vlc_->volume = volume;
    libvlc_audio_set_volume(vlc_->player, volume);
}

void VlcEngine::setMuted(bool muted)
{
    ENGINE_THREAD_ONLY();
    vlc_->muted = muted;
    // Without an audio output it does nothing; the next output gets it.
    if (libvlc_audio_get_mute(vlc_->player) >= 0)
        libvlc_audio_set_mute(vlc_->player, muted ? 1 : 0);
}

void VlcEngine::setDrawable(quintptr windowId)
{
    ENGINE_THREAD_ONLY();
    libvlc_media_player_set_xwindow(vlc_->player, static_cast<uint32_t>(windowId));
}

void VlcEngine::setRate(double rate)
{
    ENGINE_THREAD_ONLY();
    libvlc_media_player_set_rate(vlc_->player, static_cast<float>(rate));
}

void VlcEngine::setAudioTrack(int id)
{
    ENGINE_THREAD_ONLY();
    libvlc_audio_set_track(vlc_->player, id);
}

void VlcEngine::setSubtitleTrack(int id)
{
    ENGINE_THREAD_ONLY();
    libvlc_video_set_spu(vlc_->player, id);
}

void VlcEngine::addSubtitleFile(const QByteArray& uri, bool select)
{
    ENGINE_THREAD_ONLY();
    libvlc_media_player_add_slave(vlc_->player, libvlc_media_slave_type_subtitle, uri.constData(),
                                  select);
}

void VlcEngine::setSubtitleDelay(std::int64_t ms)
{
    ENGINE_THREAD_ONLY();
    libvlc_video_set_spu_delay(vlc_->player, ms * 1000);
}

void VlcEngine::takeSnapshot(const QByteArray& path, unsigned width, unsigned height)
{
    ENGINE_THREAD_ONLY();
    libvlc_video_take_snapshot(vlc_->player, 0, path.constData(), width, height);
}

namespace {

std::mutex namesMutex;
QString versionName;
QString changesetName;
bool namesKnown = false;

} // namespace

void rememberLibraryNames(const char* version, const char* changeset)
{
    std::lock_guard lock(namesMutex);
    versionName = QString::fromUtf8(version);
    changesetName = QString::fromUtf8(changeset);
    namesKnown = true;
}

namespace {

std::pair<QString, QString> libraryNames()
{
    {
        std::lock_guard lock(namesMutex);
        if (namesKnown)
            return {versionName, changesetName};
    }
    // No engine has started yet: ask libVLC on a thread of its own, as the engine would.
    std::thread([] {
        onEngineThread = true;
        ENGINE_THREAD_ONLY();
        rememberLibraryNames(libvlc_get_version(), libvlc_get_changeset());
    }).join();
    std::lock_guard lock(namesMutex);
    return {versionName, changesetName};
}

} // namespace

QString libraryVersion()
{
    return libraryNames().first;
}

QString libraryChangeset()
{
    return libraryNames().second;
}

} // namespace engine

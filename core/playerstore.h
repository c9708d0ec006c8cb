#pragma once

#include "core/doorbell.h"
#include "core/mediamemory.h"
#include "core/mediaengine.h"
#include "core/playlist.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <QDateTime>
#include <QHash>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class PreferencesFile;

// What the open panel shows.
struct OpenPanelRequest {
    QString title;
    QString confirmLabel;
    QString message;
    // The panel's file types ("Subtítulos (*.srt *.ass)") and the folder it opens in; empty:
    // every file, the panel's own choice of folder.
    QStringList nameFilters = {};
    QString directory = {};
};
// Shows the open panel and returns at once; `chosen` is called later with the chosen files in
// order, or with none when the user cancels. No event loop runs inside a store operation.
using FileChooser = std::function<void(const OpenPanelRequest& request,
                                       std::function<void(const QList<QUrl>& chosen)> chosen)>;
// Makes the engine player from its option list.
using EngineFactory =
    std::function<std::unique_ptr<engine::Player>(const QStringList& options)>;

// The one object through which the program plays media. Views read its published fields and
// call its operations; it alone drives the engine. Main thread only, except the engine
// callback. Every write of a published field emits that field's signal, also when the value
// does not change.
class PlayerStore : public QObject, private engine::PlayerDelegate {
    Q_OBJECT
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool hasVideo READ hasVideo NOTIFY hasVideoChanged)
    Q_PROPERTY(bool isSeekable READ isSeekable NOTIFY isSeekableChanged)
    Q_PROPERTY(double elapsed READ elapsed NOTIFY elapsedChanged)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(double volume READ volume WRITE setVolume NOTIFY volumeChanged)
    Q_PROPERTY(bool muted READ muted WRITE setMuted NOTIFY mutedChanged)

public:
    static inline const QString volumeKey = QStringLiteral("volume");

    // What the current media is doing, for the desktop (media controls, screen saver): it
    // plays, it is paused, or neither (stopped, still opening, ended or failed).
    enum class PlaybackState { Stopped, Playing, Paused };

    // The libVLC engine.
    explicit PlayerStore(bool persistPreferences, QObject* parent = nullptr);
    // Another engine (tests pass a scripted fake).
    PlayerStore(bool persistPreferences, const EngineFactory& makeEngine,
                QObject* parent = nullptr);
    ~PlayerStore() override;

    // Published fields.
    const Playlist& playlist() const { return playlist_; }
    QUuid selection() const { return selection_; } // null: none
    bool isPlaying() const { return isPlaying_; }
    bool isLoading() const { return isLoading_; }
    bool hasVideo() const { return hasVideo_; }
    bool isSeekable() const { return isSeekable_; }
    double elapsed() const { return elapsed_; }
    double duration() const { return duration_; }
    const std::optional<QString>& error() const { return error_; }
    const QString& status() const { return status_; }
    double volume() const { return volume_; }
    bool muted() const { return muted_; }
    // Changes with isPlaying and status (their signals tell).
    PlaybackState playbackState() const;

    void setSelection(const QUuid& id);
    void setError(const std::optional<QString>& text);
    void setVolume(double volume);
    void setMuted(bool muted);
    // Why volume changes are not kept between runs (an unwritable or damaged settings file), in
    // the user's words; empty while they are.
    QString preferencesProblem() const;

    // The engine's own answers, read only: the diagnostics check them.
    const engine::Player& enginePlayer() const { return *player_; }
    // Decoding counters of the media the store plays; zeros when none.
    engine::MediaStatistics currentMediaStatistics() const;
    // The native window the video is drawn into. Detaching the window the engine draws into
    // stops playback first: libVLC must never draw into a window that is going away.
    void attachVideoWindow(quintptr windowId);
    void detachVideoWindow(quintptr windowId);
    // The polling timer; null once invalidated.
    QTimer* timer() const { return timer_; }
    void invalidateTimer();
    // Teardown at exit: timer gone, playback stopped, engine detached from store and view.
    void shutDown();
    // The first half of it, for a quit that keeps the event loop turning: timer gone,
    // playback stopped (its place kept) and the engine's events no longer heard; the engine
    // carries the stop out on its own thread until engineCaughtUp(). shutDown() then
    // returns at once.
    void beginShutDown();
    bool engineCaughtUp() const;
    // How long the program waits for the engine to let go of the window it draws into. A
    // stop takes up to the audio still buffered once a file's end has been read (about 2 s);
    // past this the window goes anyway rather than the program hanging on a stuck engine.
    static constexpr std::chrono::milliseconds engineDoneBound{3000};

    // Replaces the open panel (tests put their own chooser here).
    void setFileChooser(FileChooser chooser) { chooser_ = std::move(chooser); }

    // Operations.
    void openFiles();
    void add(const QList<QUrl>& urls, bool autoplay);
    // Files that are to be added soon (the command line's, while the window is built): the
    // engine readies its video output meanwhile if one of them may hold a picture. add() does
    // it too.
    void expectFiles(const QList<QUrl>& urls);
    void play(const QUuid& id);
    void togglePlay();
    void stop();
    void seek(double seconds);
    void next();
    void previous();
    void removeSelection();
    void moveSelection(qsizetype offset);
    void clear();

    // Engine state tracking.
    void refresh(std::optional<engine::PlayerState> eventState = std::nullopt);

signals:
    void playlistChanged();
    void selectionChanged();
    void isPlayingChanged();
    void isLoadingChanged();
    void hasVideoChanged();
    void isSeekableChanged();
    void elapsedChanged();
    void durationChanged();
    void errorChanged();
    void statusChanged();
    void volumeChanged();
    void mutedChanged();
    void preferencesProblemChanged();
    // Asks the window to show `text` for a moment over the video (a change the user made or
    // should know of: "Reanudando desde 1:40", "Velocidad: 1,5×"). Not a published field.
    void noticeRequested(const QString& text);

private:
    void mediaPlayerStateChanged(const engine::StateEvent& event) override;
    // The engine's events, in the order they came, on the main thread.
    void handleEngineEvents();

    // Published-field writers: every call notifies.
    void writePlaylist(const Playlist& playlist);
    void writeIsPlaying(bool value);
    void writeIsLoading(bool value);
    void writeHasVideo(bool value);
    void writeIsSeekable(bool value);
    void writeElapsed(double value);
    void writeDuration(double value);
    void writeStatus(const QString& value);

    void applyAudioSettings();
    void releaseScopedAccess();
    void handleEnded();
    // Ends the attempt to play the current item with `message`, without the engine.
    void failWithoutEngine(const QString& message);
    QString currentItemName() const;

    Playlist playlist_;
    QUuid selection_;
    bool isPlaying_ = false;
    bool isLoading_ = false;
    bool hasVideo_ = false;
    bool isSeekable_ = false;
    double elapsed_ = 0;
    double duration_ = 0;
    std::optional<QString> error_;
    QString status_;
    double volume_ = 80;
    bool muted_ = false;
    // The engine state the status text was last written from.
    engine::PlayerState shownState_ = engine::PlayerState::Stopped;

    std::unique_ptr<engine::Player> player_;
    QPointer<QTimer> timer_;
    bool endedHandled_ = false;
    bool errorHandled_ = false;
    // The engine is done with the current media: its decoding counters are final.
    bool mediaFinished_ = false;
    // Volume and mute have reached the audio output of the current media.
    bool audioSettingsApplied_ = false;
    engine::Media currentMedia_;
    std::unique_ptr<PreferencesFile> defaults_;
    // Filled on the engine's threads, emptied on the main thread when the bell rings.
    std::mutex engineEventsMutex_;
    std::vector<engine::StateEvent> engineEvents_;
    Doorbell* engineEventsBell_ = nullptr;
    std::optional<QUrl> scopedURL_;
    FileChooser chooser_;

    // ---- Resume, recent files and the player's memory (core/playerstore_resume.cpp) ----
public:
    static inline const QString resumeKey = QStringLiteral("resume");
    static inline const QString openPanelFolderKey = QStringLiteral("openPanelFolder");
    // How many recent files are offered.
    static constexpr int recentFileCount = 15;

    // The memory of played files the store keeps and uses: where each was left, the recent
    // files. Given once, right after construction; without one (diagnostics, most tests)
    // nothing is remembered and every file starts from the beginning.
    void setMemory(std::unique_ptr<MediaMemory> memory);
    MediaMemory* memory() const { return memory_.get(); }
    // "Reanudar donde lo dejé": a file left part-way starts where it was left. On unless the
    // user turned it off (kept in the settings file); setting it keeps the choice.
    bool resumeEnabled() const { return resumeEnabled_ && !resumeSuspended_; }
    void setResumeEnabled(bool enabled);
    // Off for this run only (--no-resume), until the user sets it.
    void suspendResumeForThisRun();
    // The files played most recently, newest first, at most recentFileCount.
    QList<RememberedFile> recentFiles() const;
    // Forgets every recent file and every kept place.
    void clearHistory();
    // Plays the current entry from its beginning, whether or not it resumed.
    void startOver();
    // Why the memory is not kept between runs, in the user's words; empty while it is.
    QString memoryProblem() const;
    // The folder the open panel was last used in; empty before its first use.
    QString openPanelFolder() const;
    void setOpenPanelFolder(const QString& folder);

signals:
    void resumeEnabledChanged();
    void recentFilesChanged();
    void memoryProblemChanged();

private:
    // Creates and starts the engine's media for `url`, where the memory says it was left;
    // waits for the memory first while it is still loading.
    void startEngine(const QUrl& url);
    void memoryLoaded();
    // Keeps where the current media is (or forgets it, by the resume rules).
    void keepPlaceOfCurrent();
    // Keeps the place of the current media, then stops following it (play and stop).
    void letGoOfCurrentForMemory();
    // A media asked to start part-way that ends there at once: libVLC does that when the start
    // lies past its first estimate of the length (an MP3's, often half the real one).
    // Opens it again from the beginning and seeks once it plays; true when it did.
    bool resumeRefusedByEngine();
    // The time to show for the engine's `engineTimeMs` (refresh).
    std::int64_t timeWhileStarting(std::int64_t engineTimeMs);
    // After each refresh: marks the media played, tells where it resumed, keeps its place
    // every few seconds while it plays, when it pauses and after a seek while paused.
    void followPlaybackForMemory();
    bool resumeActive() const { return memory_ && resumeEnabled(); }

    std::unique_ptr<MediaMemory> memory_;
    bool resumeEnabled_ = true;
    bool resumeSuspended_ = false;
    QString openPanelFolder_;
    // The current media as the memory knows it; empty when it is not to be remembered.
    QByteArray currentKey_;
    std::int64_t startedAtMs_ = 0;
    // It has played: from then on the engine's time is where the user is.
    bool currentHasPlayed_ = false;
    bool startFromBeginning_ = false;
    // Where to seek once the media plays, when the engine would not start there; 0: nowhere.
    std::int64_t seekOncePlayingMs_ = 0;
    QElapsedTimer seekWaitClock_;
    // "Reanudando desde…" was said for the start the engine then refused.
    bool resumeAlreadyTold_ = false;
    // The engine's time has moved since the media started part-way.
    bool startTimeSeen_ = false;
    std::optional<QUrl> waitingForMemory_;
    QTimer* memoryWaitBound_ = nullptr;
    bool memoryWaitExpired_ = false;
    double keptElapsed_ = 0;
    QElapsedTimer sinceKept_;
    bool keptWhilePaused_ = false;
    QStringList untoldNotices_;

    // Playback speed (core/playerstore_rate.cpp; the range and steps in core/playbackrate.h).
public:
    // The current entry's speed, 1 for normal. A published field: rateChanged on every write.
    double rate() const { return rate_; }
    // Sets the current entry's speed, kept within the range. Nothing changes without a current
    // entry (its speed would last only until an entry starts) or for NaN. A change is said in a
    // notice ("Velocidad: 1,5×").
    void setRate(double rate);
    // One step slower or faster, or back to 1×; the notice comes also when the speed is at its
    // limit already, so that a key press is never silent.
    void slowDown();
    void speedUp();
    void resetRate();

signals:
    void rateChanged();

private:
    void writeRate(double value);
    // Another entry became current (or none is): it starts at its own speed.
    void currentEntryChanged();

    double rate_ = 1;

    // ---- Audio and subtitle tracks (core/playerstore_tracks.cpp) ----
public:
    // What the user chose for a media's tracks. The per-file memory keeps it when
    // trackChoiceChanged() says it changed, and gives it back through the TrackChoiceSource
    // when the file plays again.
    struct TrackChoice {
        std::optional<engine::Track> audio;     // none: the file's own choice
        std::optional<engine::Track> subtitles; // id -1: none shown; none: the file's own
        std::int64_t subtitleDelayMs = 0;
        QList<QUrl> subtitleFiles;              // attached by the user
        friend bool operator==(const TrackChoice&, const TrackChoice&) = default;
    };
    using TrackChoiceSource = std::function<std::optional<TrackChoice>(const QUrl& media)>;

    // Published fields: the current media's tracks as the engine lists them, and the chosen
    // ones (-1: none, for subtitles "off"); empty and -1 with nothing playing. Written together,
    // tracksChanged() for the four.
    const QList<engine::Track>& audioTracks() const { return audioTracks_; }
    int audioTrack() const { return audioTrack_; }
    const QList<engine::Track>& subtitleTracks() const { return subtitleTracks_; }
    int subtitleTrack() const { return subtitleTrack_; }
    // Subtitles shown this much later (negative: earlier) than their file says; 0 for each
    // new media.
    std::int64_t subtitleDelayMs() const { return subtitleDelayMs_; }
    // A video is current: subtitles can be added, chosen and shifted.
    bool acceptsSubtitles() const;

    void setAudioTrack(int id);
    void nextAudioTrack();
    void setSubtitleTrack(int id);
    // Off, the first track, the next…, the last, off again.
    void nextSubtitleTrack();
    // The open panel, for subtitle files for the current video.
    void chooseSubtitleFiles();
    // Attaches subtitle files to the current video and shows the last one; a file it has
    // already is shown, not loaded again. A file that cannot be subtitles is refused with a
    // message in `error` and changes nothing.
    void addSubtitleFiles(const QList<QUrl>& files);
    void shiftSubtitleDelay(std::int64_t ms);
    void resetSubtitleDelay();
    // The next add() attaches these to its first file (the command line's --sub-file).
    void attachToNextAdded(const QList<QUrl>& subtitleFiles);

    // The current media's choices, for the per-file memory.
    TrackChoice trackChoice() const;
    void setTrackChoiceSource(TrackChoiceSource source) { trackChoiceSource_ = std::move(source); }

signals:
    void tracksChanged();
    void subtitleDelayChanged();
    // The user changed a track, the subtitle delay or the attached files of the current media:
    // the moment to save trackChoice() for it.
    void trackChoiceChanged();

private:
    // What the store knows of the current media's tracks beyond the published fields.
    struct MediaTracks {
        QUrl media;
        QDateTime startedAt;
        // Reached Playing once: the tracks the file opens with are known and its defaults
        // chosen.
        bool settled = false;
        bool userChoseSubtitles = false;
        std::optional<TrackChoice> remembered;
        // Subtitle files attached by the user, first the one to show; the ones libVLC would not
        // find by itself are handed to it with the media.
        QList<QUrl> attached;
        // Handed to libVLC with the media (paths).
        QStringList givenFiles;
        // Every subtitle file libVLC loads with the media, in the order their tracks come,
        // listed when first needed; and the subtitle tracks the media opened with.
        bool loadedFilesListed = false;
        QList<QString> loadedFiles;
        QList<QString> loadedLanguages;
        QList<engine::Track> openingSubtitles;
        // File (its identity) to its track, once known.
        QHash<QString, int> fileTracks;
        // Added during playback, waiting for their tracks, in order.
        QList<QString> pendingFiles;
        // Added before the media settled: added once it has.
        QList<QUrl> deferredFiles;
        QList<int> knownSubtitleIds;
    };

    engine::MediaOptions startTracks(const QUuid& id, const QUrl& url);
    void clearTracks();
    void followTracks(const engine::StateEvent& event);
    void readTracks();
    void writeTracks();
    void settleTracks();
    void listLoadedFiles();
    void mapLoadedFiles();
    void chooseSpanishSubtitles();
    void applyRememberedChoice(const TrackChoice& choice);
    // The per-file memory of the user's choices (core/playerstore_choices.cpp): what the memory
    // holds for `media`, keeping the current media's choices and speed, and starting the
    // current media at its remembered speed.
    std::optional<TrackChoice> rememberedChoice(const QUrl& media) const;
    void keepChoicesOfCurrent();
    void startAtRememberedRate();
    int trackOfFile(const QString& identity) const;
    void addToCurrentMedia(const QUrl& file);
    // Gives each subtitle file a video; returns what could not be attached, in one message.
    QString attachSubtitles(const QList<QUrl>& subtitles, const QList<QUrl>& forFirst,
                            const QList<PlaylistItem>& added);
    void reportSubtitleProblem(const QString& message);
    void notifySubtitles();

    QList<engine::Track> audioTracks_;
    int audioTrack_ = -1;
    QList<engine::Track> subtitleTracks_;
    int subtitleTrack_ = -1;
    std::int64_t subtitleDelayMs_ = 0;
    MediaTracks mediaTracks_;
    // Subtitle files the user attached to playlist entries.
    QHash<QUuid, QList<QUrl>> attachedSubtitles_;
    QList<QUrl> subtitlesForNextAdded_;
    TrackChoiceSource trackChoiceSource_;
};

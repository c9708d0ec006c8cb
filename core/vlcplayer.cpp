/*
 * Gives the main thread a Player that never touches libVLC itself. A command becomes a closure
 * queued on the engine, and where a query could show its effect, the serial returned by submit()
 * goes to expected_. Queries take the engine's latest snapshot and let expected_ adjust it, so
 * they can answer for commands the engine has not reached yet. Media handles carry a serial
 * instead of a libVLC pointer, and share a MediaFacts object that is read through its own lock.
 */
#include "core/vlcplayer.h"

#include "core/enginesnapshot.h"
#include "core/localpath.h"
#include "core/vlcengine.h"

#include <QFile>

namespace engine {

namespace {

// One libVLC media, known to the main thread by its serial. The engine thread makes and
// releases the libVLC object; the last copy of the handle queues the release.
class VlcMedia final : public Media::Item {
public:
    // The reference to the engine is weak so that a handle outliving the player cannot keep the
    // engine thread running.
    VlcMedia(std::weak_ptr<VlcEngine> engine, std::uint64_t serial, const QUrl& url,
             std::shared_ptr<MediaFacts> facts)
        : engine_(std::move(engine)), serial_(serial), url_(url), facts_(std::move(facts))
    {
    }
    // When the engine is already gone there is nothing to queue, since its destructor releases
    // every libVLC object. Otherwise the release runs after the commands queued earlier, so a
    // setMedia() still waiting finds its media. The serial is copied because this object no longer
    // exists when the closure runs.
    ~VlcMedia() override
    {
        if (const std::shared_ptr<VlcEngine> engine = engine_.lock())
            engine->submit([serial = serial_](VlcEngine& e) { e.releaseMedia(serial); });
    }
    VlcMedia(const VlcMedia&) = delete;
    VlcMedia& operator=(const VlcMedia&) = delete;

    std::uint64_t serial() const { return serial_; }
    const QUrl& url() const { return url_; }
    // Answers -1 until the engine thread has stored a length.
    std::int64_t lengthMs() const override { return facts_->lengthMs(); }
    MediaStatistics statistics() const override { return facts_->statistics(); }

private:
    std::weak_ptr<VlcEngine> engine_;
    std::uint64_t serial_;
    QUrl url_;
    std::shared_ptr<MediaFacts> facts_;
};

// The player the program sees: commands go to the engine thread's queue and return at once;
// queries answer from the engine's last snapshot with the commands given since laid over it.
class VlcPlayer final : public Player {
public:
    // The sink runs on the engine thread, which starts before the members after engine_ are
    // constructed. It may therefore use only the Player base, as it does here.
    explicit VlcPlayer(const QStringList& options)
        : engine_(std::make_shared<VlcEngine>(
              options, [this](const StateEvent& event) { notifyStateChanged(event); }))
    {
    }

    ~VlcPlayer() override
    {
        // Comes before the join because the engine thread can call the sink, and through it this
        // object, until it ends.
        clearDelegate();
        // Joins the engine thread once libVLC has stopped and everything is released.
        engine_.reset();
    }

    QString startupError() const override { return engine_->startupError(); }

    void setDrawable(quintptr windowId) override
    {
        // Kept here so that drawable() answers with the new window at once, without waiting for
        // the engine.
        drawable_ = windowId;
        engine_->submit([windowId](VlcEngine& e) { e.setDrawable(windowId); });
    }
    quintptr drawable() const override { return drawable_; }

    void prepareVideoOutput() override
    {
        engine_->submit([](VlcEngine& e) { e.warmUpVideoOutput(); });
    }

    Media createMedia(const QUrl& url, const MediaOptions& options) override
    {
        // An invalid player returns an empty Media before a serial is used or a command queued.
        if (!isValid())
            return {};
        // Incremented before use, so the first media gets 1 and 0 stays free to mean "no media" in
        // setMedia().
        const std::uint64_t serial = ++lastMediaSerial_;
        auto facts = std::make_shared<MediaFacts>();
        // Paths are bytes: the name as the file system has it, whatever its encoding.
        const QByteArray path = url.isLocalFile() ? LocalPath::fromUrl(url) : QByteArray();
        // One of the two stays empty: a local file fills path, any other URL fills location in its
        // encoded form.
        const QByteArray location = url.isLocalFile() ? QByteArray() : url.toEncoded();
        // Runs after this call may have returned, so everything is captured by copy, including
        // options, which is a reference here. The handle below is usable at once, because commands
        // that name its serial queue up behind this one.
        engine_->submit([=](VlcEngine& e) { e.createMedia(serial, path, location, options, facts); });
        return Media(std::make_shared<VlcMedia>(engine_, serial, url, facts), serial);
    }

    void setMedia(const Media& media) override
    {
        // The cast is unchecked: a non-empty Media must come from createMedia() of this player,
        // whose serials mean nothing to another engine. An empty Media gives serial 0 and clears
        // mediaUrl_.
        const auto* item = static_cast<const VlcMedia*>(media.item());
        const std::uint64_t serial = item ? item->serial() : 0;
        // Kept here rather than asked of libVLC: the engine thread owns its media.
        mediaUrl_ = item ? item->url() : QUrl();
        expected_.mediaSet(serial, engine_->submit([serial](VlcEngine& e) { e.setMedia(serial); }));
    }

    QUrl mediaUrl() const override { return mediaUrl_; }

    void play() override
    {
        // Taken in its own statement before submit(): once the command is queued, the engine may
        // carry it out and publish at any moment, and the snapshot would no longer show the state
        // before it. pause() and stop() keep the same order.
        const EngineSnapshot now = engine_->snapshot();
        expected_.played(now, engine_->submit([](VlcEngine& e) { e.play(); }));
    }
    void pause() override
    {
        const EngineSnapshot now = engine_->snapshot();
        expected_.paused(now, engine_->submit([](VlcEngine& e) { e.pause(); }));
    }
    void stop() override
    {
        const EngineSnapshot now = engine_->snapshot();
        expected_.stopped(now, engine_->submit([](VlcEngine& e) { e.stop(); }));
    }

    // Each query takes a fresh snapshot, so isPlaying() and state() called in turn may answer from
    // different ones.
    bool isPlaying() const override { return expected_.transportOf(engine_->snapshot()).playing; }
    PlayerState state() const override { return expected_.transportOf(engine_->snapshot()).state; }
    std::int64_t timeMs() const override { return expected_.timeMs(engine_->snapshot()); }
    void setTimeMs(std::int64_t ms) override
    {
        expected_.timeSet(ms, engine_->submit([ms](VlcEngine& e) { e.setTime(ms); }));
    }
    bool isSeekable() const override { return expected_.isSeekable(engine_->snapshot()); }
    QSize videoSize() const override { return expected_.videoSize(engine_->snapshot()); }

    std::optional<int> audioVolume() const override
    {
        return expected_.volume(engine_->snapshot());
    }
    bool setAudioVolume(int volume) override
    {
        // The result says whether the last snapshot held a volume reading, not whether the command
        // worked. The volume is queued and expected either way; setAudioMuted() does the same with
        // the mute reading.
        const bool hasOutput = engine_->snapshot().volume.has_value();
        expected_.volumeSet(volume, engine_->submit([volume](VlcEngine& e) { e.setVolume(volume); }));
        return hasOutput;
    }
    std::optional<bool> isAudioMuted() const override
    {
        return expected_.muted(engine_->snapshot());
    }
    bool setAudioMuted(bool muted) override
    {
        const bool hasOutput = engine_->snapshot().muted.has_value();
        expected_.muteSet(muted, engine_->submit([muted](VlcEngine& e) { e.setMuted(muted); }));
        return hasOutput;
    }

    double rate() const override { return expected_.rate(engine_->snapshot()); }
    void setRate(double rate) override
    {
        expected_.rateSet(rate, engine_->submit([rate](VlcEngine& e) { e.setRate(rate); }));
    }
    QList<Track> audioTracks() const override
    {
        return expected_.audioTracks(engine_->snapshot());
    }
    int audioTrack() const override { return expected_.audioTrack(engine_->snapshot()); }
    void setAudioTrack(int id) override
    {
        expected_.audioTrackSet(id, engine_->submit([id](VlcEngine& e) { e.setAudioTrack(id); }));
    }
    QList<Track> subtitleTracks() const override
    {
        return expected_.subtitleTracks(engine_->snapshot());
    }
    int subtitleTrack() const override { return expected_.subtitleTrack(engine_->snapshot()); }
    void setSubtitleTrack(int id) override
    {
        expected_.subtitleTrackSet(id,
                                   engine_->submit([id](VlcEngine& e) { e.setSubtitleTrack(id); }));
    }
    void addSubtitleFile(const QUrl& file, bool select) override
    {
        // Sent as an encoded URL even for a local file, unlike the path in createMedia(). Nothing
        // is told to expected_, so subtitleTracks() can learn of the file only from a snapshot.
        const QByteArray uri = file.toEncoded();
        engine_->submit([uri, select](VlcEngine& e) { e.addSubtitleFile(uri, select); });
    }
    std::int64_t subtitleDelayMs() const override
    {
        return expected_.subtitleDelayMs(engine_->snapshot());
    }
    void setSubtitleDelayMs(std::int64_t ms) override
    {
        expected_.subtitleDelaySet(ms,
                                   engine_->submit([ms](VlcEngine& e) { e.setSubtitleDelay(ms); }));
    }

    bool waitForCommands(std::chrono::milliseconds bound) const override
    {
        return engine_->waitUntilDone(bound);
    }

    bool saveSnapshot(const QString& path, unsigned width, unsigned height) const override
    {
        const QByteArray file = QFile::encodeName(path);
        // True means the player had a video size when asked, not that a picture was written: that
        // happens later on the engine thread.
        const bool hasVideo = videoSize().width() > 0;
        engine_->submit(
            [file, width, height](VlcEngine& e) { e.takeSnapshot(file, width, height); });
        return hasVideo;
    }

private:
    // The only lasting strong reference, so resetting it in the destructor ends the engine. It is
    // shared just to let media handles hold weak ones.
    std::shared_ptr<VlcEngine> engine_;
    // Used without a lock, so it belongs to the calling thread: neither the sink nor a queued
    // closure may touch it.
    PlayerExpectations expected_;
    quintptr drawable_ = 0;
    QUrl mediaUrl_;
    // Never goes back, so a late release of an old media cannot hit a newer one.
    std::uint64_t lastMediaSerial_ = 0;
};

} // namespace

std::unique_ptr<Player> makeVlcPlayer(const QStringList& options)
{
    return std::make_unique<VlcPlayer>(options);
}

} // namespace engine

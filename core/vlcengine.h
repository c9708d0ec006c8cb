#pragma once

// The engine thread: the one thread of the process that calls libVLC (private to core).
//
// Every libVLC object (the instance, the player, every media) is made, used and released on
// this thread. Commands are queued by the main thread and carried out in order; none waits,
// except waitUntilDone(). libVLC's events are queued by its own threads as plain values and
// handled here in the order they came with the commands. After every batch of commands, on
// every event and every pollInterval while a media is loaded, the thread reads the player and
// publishes an EngineSnapshot; an event reaches the sink only after the snapshot that follows
// it, so the main thread never sees an event older than what it can read.

#include "core/enginesnapshot.h"
#include "core/mediaengine.h"
#include "core/pendingtransport.h"
#include "core/videooutputwarmup.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace engine {

// What the engine thread learned of one media; read on any thread.
class MediaFacts {
public:
    std::int64_t lengthMs() const
    {
        std::lock_guard lock(mutex_);
        return lengthMs_;
    }
    MediaStatistics statistics() const
    {
        std::lock_guard lock(mutex_);
        return statistics_;
    }
    void update(std::int64_t lengthMs, const MediaStatistics& statistics)
    {
        std::lock_guard lock(mutex_);
        lengthMs_ = lengthMs;
        statistics_ = statistics;
    }

private:
    mutable std::mutex mutex_;
    std::int64_t lengthMs_ = -1;
    MediaStatistics statistics_;
};

class VlcEngine {
public:
    using EventSink = std::function<void(const StateEvent&)>;
    static constexpr std::chrono::milliseconds pollInterval{100};
    static constexpr std::chrono::milliseconds settleTime{1500};

    // Starts the thread, which starts libVLC with `options`; returns at once. `sink` is called
    // on the engine thread.
    VlcEngine(const QStringList& options, EventSink sink);
    // Stops playback, releases every libVLC object and joins the thread. It takes as long as
    // libVLC's stop: up to the audio still buffered when a file's end has been read (~2 s).
    ~VlcEngine();
    VlcEngine(const VlcEngine&) = delete;
    VlcEngine& operator=(const VlcEngine&) = delete;

    // Waits for libVLC to have started (about 10 ms after construction); empty when it runs.
    QString startupError() const;

    // Queues `work` to run on the engine thread with the engine; returns its serial, which
    // snapshots taken after it carry (EngineSnapshot::commandSerial).
    std::uint64_t submit(std::function<void(VlcEngine&)> work);
    // Waits until every command queued so far has been carried out, at most `bound`.
    bool waitUntilDone(std::chrono::milliseconds bound) const;
    EngineSnapshot snapshot() const;

    // Engine thread only: what the commands do.
    void createMedia(std::uint64_t mediaSerial, const QByteArray& path, const QByteArray& location,
                     const MediaOptions& options, std::shared_ptr<MediaFacts> facts);
    void releaseMedia(std::uint64_t mediaSerial);
    void setMedia(std::uint64_t mediaSerial);
    void play();
    void pause();
    void stop();
    void setTime(std::int64_t ms);
    void setVolume(int volume);
    void setMuted(bool muted);
    void setDrawable(quintptr windowId);
    void setRate(double rate);
    void setAudioTrack(int id);
    void setSubtitleTrack(int id);
    void addSubtitleFile(const QByteArray& uri, bool select);
    void setSubtitleDelay(std::int64_t ms);
    void takeSnapshot(const QByteArray& path, unsigned width, unsigned height);
    void warmUpVideoOutput();

private:
    struct Task;
    struct Libvlc;

    void run();
    void start();
    void shutDown();
    // Reads the player into the snapshot being built, and publishes it.
    void poll(bool readTracks);
    void handleEvent(int type, std::uint64_t mediaSerial);
    void applyAudioSettings();
    // libVLC's state as published: a pause or resume it has not taken up yet counts as done.
    PlayerState transportState();

public:
    // Any thread (libVLC's event callback): queues an event of the media the player has.
    void queueEvent(int type);

private:

    EventSink sink_;
    QStringList options_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    mutable std::condition_variable done_;
    std::deque<Task> tasks_;
    bool quit_ = false;
    bool started_ = false;
    mutable std::condition_variable startedCondition_;
    QString startupError_;
    std::uint64_t submittedSerial_ = 0;
    std::uint64_t doneSerial_ = 0;
    EngineSnapshot published_;

    // Engine thread only.
    std::unique_ptr<Libvlc> vlc_;
    std::unique_ptr<VideoOutputWarmUp> videoWarmUp_ = std::make_unique<VideoOutputWarmUp>();
    bool pictureShown_ = false; // a media of this process has had video
    EngineSnapshot seen_;
    PendingTransport pendingTransport_;
    bool polling_ = false;
    // Readings that libVLC gives back late (PulseAudio's volume and mute, up to ~300 ms) are
    // followed for a while after every command, whatever the state.
    std::chrono::steady_clock::time_point settleUntil_;
    bool dirty_ = false;
    std::uint64_t executedSerial_ = 0;
    // The media the player has, for the events libVLC raises on its threads.
    std::atomic<std::uint64_t> eventSerial_{0};

    std::thread thread_;
};

} // namespace engine

#pragma once

#include "core/mediaengine.h"

#include <QCoreApplication>
#include <QStringList>

#include <functional>
#include <memory>

// An engine player that a test scripts: it does what a test tells it and reports the events a
// test asks for, synchronously, on the main thread. Commands are logged in `calls`.
class FakePlayer final : public engine::Player {
public:
    struct Item final : engine::Media::Item {
        QUrl url;
        engine::MediaOptions options;
        std::int64_t length = -1;
        engine::MediaStatistics stats;
        std::int64_t lengthMs() const override { return length; }
        engine::MediaStatistics statistics() const override { return stats; }
    };

    // What the engine answers; tests set these freely.
    QString startupErrorText;
    engine::PlayerState currentState = engine::PlayerState::Stopped;
    bool playing = false;
    std::int64_t time = -1;
    bool seekable = false;
    QSize video{0, 0};
    bool hasAudioOutput = true;
    int volume = 100;
    bool muted = false;
    double currentRate = 1;
    QList<engine::Track> audio;
    int audioId = -1;
    QList<engine::Track> subtitles;
    int subtitleId = -1;
    std::int64_t subtitleDelay = 0;
    QList<QUrl> addedSubtitleFiles;

    QStringList options; // as the store created the player
    QStringList calls;   // "stop", "setMedia a.mp4", "play", "pause", "setTime 3000", ...
    // Runs after every play(), for scripts such as "after play, report Opening".
    std::function<void(FakePlayer&)> onPlay;

    // The item of the media the player was last given; null before any. Tests change its
    // length and counters through it.
    Item* currentItem() const
    {
        return const_cast<Item*>(static_cast<const Item*>(currentMedia_.item()));
    }
    std::uint64_t currentSerial() const { return currentSerial_; }

    // Reports `state` for the current media as libVLC would from one of its threads, and lets
    // the store handle it.
    void report(engine::PlayerState state)
    {
        currentState = state;
        if (state == engine::PlayerState::Playing)
            playing = true;
        else if (state != engine::PlayerState::Buffering)
            playing = false;
        report(state, currentSerial_);
    }
    // An event that names the media `serial` (one replaced meanwhile); the player itself has
    // moved on and keeps its state.
    void report(engine::PlayerState state, std::uint64_t serial)
    {
        notifyStateChanged(engine::StateEvent{state, serial});
        QCoreApplication::processEvents();
    }
    // The player is done with the current media, as libVLC is when its input thread ends
    // (after the end of every media, also one that failed): Ended, statistics final.
    void finish()
    {
        currentState = engine::PlayerState::Ended;
        playing = false;
        notifyStateChanged(engine::StateEvent{currentState, currentSerial_, true});
        QCoreApplication::processEvents();
    }

    QString startupError() const override { return startupErrorText; }
    void setDrawable(quintptr windowId) override
    {
        drawable_ = windowId;
        calls << QStringLiteral("setDrawable %1").arg(windowId);
    }
    quintptr drawable() const override { return drawable_; }

    // Tells the store that the tracks changed, as libVLC does when it opens a stream.
    void reportTracks()
    {
        notifyStateChanged(engine::StateEvent{currentState, currentSerial_, false, true});
        QCoreApplication::processEvents();
    }

    engine::Media createMedia(const QUrl& url, const engine::MediaOptions& mediaOptions) override
    {
        if (!startupErrorText.isEmpty())
            return {};
        auto item = std::make_shared<Item>();
        item->url = url;
        item->options = mediaOptions;
        return engine::Media(item, ++lastSerial_);
    }
    void setMedia(const engine::Media& media) override
    {
        // Like libVLC, the player keeps the media it was given.
        currentMedia_ = media;
        currentSerial_ = media.serial();
        calls << QStringLiteral("setMedia %1")
                     .arg(currentItem() ? currentItem()->url.fileName() : QStringLiteral("-"));
    }
    QUrl mediaUrl() const override { return currentItem() ? currentItem()->url : QUrl(); }

    void play() override
    {
        calls << QStringLiteral("play");
        if (onPlay)
            onPlay(*this);
    }
    void pause() override { calls << QStringLiteral("pause"); }
    void stop() override
    {
        calls << QStringLiteral("stop");
        // Like libVLC: the Stopped event comes on the calling thread before stop() returns.
        currentState = engine::PlayerState::Stopped;
        playing = false;
        notifyStateChanged(engine::StateEvent{currentState, currentSerial_, true});
    }

    bool isPlaying() const override { return playing; }
    engine::PlayerState state() const override { return currentState; }
    std::int64_t timeMs() const override { return time; }
    void setTimeMs(std::int64_t ms) override
    {
        time = ms;
        calls << QStringLiteral("setTime %1").arg(ms);
    }
    bool isSeekable() const override { return seekable; }
    QSize videoSize() const override { return video; }

    std::optional<int> audioVolume() const override
    {
        return hasAudioOutput ? std::optional<int>(volume) : std::nullopt;
    }
    bool setAudioVolume(int value) override
    {
        if (!hasAudioOutput)
            return false;
        volume = value;
        return true;
    }
    std::optional<bool> isAudioMuted() const override
    {
        return hasAudioOutput ? std::optional<bool>(muted) : std::nullopt;
    }
    bool setAudioMuted(bool value) override
    {
        if (!hasAudioOutput)
            return false;
        muted = value;
        return true;
    }
    double rate() const override { return currentRate; }
    void setRate(double value) override
    {
        currentRate = value;
        calls << QStringLiteral("setRate %1").arg(value);
    }
    QList<engine::Track> audioTracks() const override { return audio; }
    int audioTrack() const override { return audioId; }
    void setAudioTrack(int id) override
    {
        audioId = id;
        calls << QStringLiteral("setAudioTrack %1").arg(id);
    }
    QList<engine::Track> subtitleTracks() const override { return subtitles; }
    int subtitleTrack() const override { return subtitleId; }
    void setSubtitleTrack(int id) override
    {
        subtitleId = id;
        calls << QStringLiteral("setSubtitleTrack %1").arg(id);
    }
    void addSubtitleFile(const QUrl& file, bool select) override
    {
        addedSubtitleFiles << file;
        calls << QStringLiteral("addSubtitleFile %1 %2").arg(file.fileName()).arg(select);
    }
    std::int64_t subtitleDelayMs() const override { return subtitleDelay; }
    void setSubtitleDelayMs(std::int64_t ms) override
    {
        subtitleDelay = ms;
        calls << QStringLiteral("setSubtitleDelay %1").arg(ms);
    }

    bool waitForCommands(std::chrono::milliseconds) const override { return true; }
    bool saveSnapshot(const QString&, unsigned, unsigned) const override { return false; }

private:
    quintptr drawable_ = 0;
    std::uint64_t lastSerial_ = 0;
    engine::Media currentMedia_;
    std::uint64_t currentSerial_ = 0;
};

// A factory for PlayerStore that hands the test a pointer to the fake it made.
inline auto fakePlayerFactory(FakePlayer*& made)
{
    return [&made](const QStringList& options) {
        auto player = std::make_unique<FakePlayer>();
        player->options = options;
        made = player.get();
        return player;
    };
}

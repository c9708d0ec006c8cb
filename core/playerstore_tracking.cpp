#include "core/playerstore.h"

#include "core/playermessages.h"

#include <algorithm>

using engine::PlayerState;

QString PlayerStore::currentItemName() const
{
    const std::optional<PlaylistItem> current = playlist_.currentItem();
    return current ? current->url.fileName() : QStringLiteral("archivo");
}

void PlayerStore::refresh(std::optional<PlayerState> eventState)
{
    if (currentMedia_.isNull())
        return;
    const PlayerState engineState = player_->state();
    // Once the end is handled, a stopped engine no longer changes the store: "Finalizado"
    // and elapsed = duration stay after the last item.
    if (endedHandled_ && engineState == PlayerState::Stopped)
        return;

    writeIsPlaying(player_->isPlaying());
    writeIsLoading(!isPlaying_ &&
                   (engineState == PlayerState::Opening || engineState == PlayerState::Buffering));
    // libVLC's length of a file without an index (MP3 and the like) is an estimate, and its
    // time runs past it near the end: the elapsed time stops at the duration.
    const std::int64_t lengthMs = currentMedia_.lengthMs();
    std::int64_t timeMs = player_->timeMs();
    if (lengthMs > 0)
        timeMs = std::min(timeMs, lengthMs);
    timeMs = timeWhileStarting(timeMs);
    writeElapsed(timeMs < 0 ? 0 : timeMs / 1000.0);
    writeDuration(lengthMs < 0 ? 0 : lengthMs / 1000.0);
    writeIsSeekable(player_->isSeekable());
    writeHasVideo(player_->videoSize().width() > 0);

    // libVLC through PulseAudio drops its audio output at every stop, and the next media
    // starts at the sound server's volume: give the user's settings to each new output.
    if (isPlaying_ && !audioSettingsApplied_)
        applyAudioSettings();

    // An event's own state counts only where it names one the engine may have left already
    // (the end, a failure). Any other was read no later than the state read here, which can be
    // newer: an Opening handled before a quick failure must not show "Abriendo…" over it.
    const bool eventNamesItsState =
        eventState && (*eventState == PlayerState::Ended || *eventState == PlayerState::Error);
    shownState_ = eventNamesItsState ? *eventState : engineState;
    switch (shownState_) {
    case PlayerState::Opening:
        writeStatus(QStringLiteral("Abriendo…"));
        break;
    case PlayerState::Buffering:
        writeStatus(isPlaying_ ? QStringLiteral("Reproduciendo") : QStringLiteral("Cargando…"));
        break;
    case PlayerState::Playing:
        writeStatus(QStringLiteral("Reproduciendo"));
        break;
    case PlayerState::Paused:
        writeStatus(QStringLiteral("En pausa"));
        break;
    case PlayerState::Ended:
        handleEnded();
        break;
    case PlayerState::Error:
        writeIsLoading(false);
        writeStatus(QStringLiteral("No se pudo reproducir"));
        if (!errorHandled_) {
            errorHandled_ = true;
            setError(PlayerMessages::cannotPlay(currentItemName()));
        }
        break;
    case PlayerState::Stopped:
        break;
    }
    followPlaybackForMemory();
}

void PlayerStore::handleEnded()
{
    if (resumeRefusedByEngine())
        return;
    // Every media ends, also one that failed: that end is no success, it stays a failure.
    if (errorHandled_) {
        writeStatus(QStringLiteral("No se pudo reproducir"));
        writeIsPlaying(false);
        writeIsLoading(false);
        return;
    }
    const engine::MediaStatistics stats = currentMedia_.statistics();
    const bool decodedSomething = stats.decodedVideo != 0 || stats.decodedAudio != 0;
    if (!decodedSomething) {
        // The engine may announce the end before it has counted the last decoded frames
        // (libVLC always does): "nothing decoded" holds only once it is done with the media.
        // A verdict on early counters said "no tracks" for a file that then ended normally.
        writeIsPlaying(false);
        writeIsLoading(false);
        if (!mediaFinished_)
            return;
        writeStatus(QStringLiteral("No se pudo reproducir"));
        errorHandled_ = true;
        setError(PlayerMessages::noTracks);
        return;
    }
    writeStatus(QStringLiteral("Finalizado"));
    writeIsPlaying(false);
    writeIsLoading(false);
    writeElapsed(duration_);
    if (endedHandled_)
        return;
    endedHandled_ = true;
    // Played to its end: next time from the beginning.
    keepPlaceOfCurrent();
    const QUuid nextID = playlist_.nextID();
    if (!nextID.isNull())
        play(nextID);
}

void PlayerStore::mediaPlayerStateChanged(const engine::StateEvent& event)
{
    // On the engine's thread: queue the plain values under a lock of our own and ring the
    // main thread, touch nothing else (not even Qt's event queue). The store and its doorbell
    // outlive every callback: the destructor clears the delegate first.
    bool wasEmpty = false;
    {
        std::lock_guard lock(engineEventsMutex_);
        wasEmpty = engineEvents_.empty();
        engineEvents_.push_back(event);
    }
    if (wasEmpty)
        engineEventsBell_->ring();
}

void PlayerStore::handleEngineEvents()
{
    std::vector<engine::StateEvent> events;
    {
        std::lock_guard lock(engineEventsMutex_);
        events.swap(engineEvents_);
    }
    for (const engine::StateEvent& event : events) {
        // An event of a media that play or stop has replaced meanwhile is dropped.
        if (currentMedia_.isNull() || event.mediaSerial != currentMedia_.serial())
            continue;
        if (event.finished)
            mediaFinished_ = true;
        refresh(event.state);
        // A refresh can end in play() of the next entry, which a later event must not see.
        if (!currentMedia_.isNull() && event.mediaSerial == currentMedia_.serial())
            followTracks(event);
    }
}

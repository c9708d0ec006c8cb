#include "core/playerstore.h"

namespace {

const QString noTracksMessage = QStringLiteral(
    "El archivo no contiene ninguna pista de audio o vídeo que se pueda reproducir.");

QString cannotPlayMessage(const QString& name)
{
    return QStringLiteral("No se puede reproducir «") + name +
           QStringLiteral("». Comprueba que el archivo existe, no está dañado y no tiene "
                          "protección DRM. Puedes elegir otro elemento de la lista.");
}

} // namespace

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
    const std::int64_t timeMs = player_->timeMs();
    writeElapsed(timeMs < 0 ? 0 : timeMs / 1000.0);
    const engine::Media media = player_->currentMedia();
    const std::int64_t lengthMs = media ? media.lengthMs() : 0;
    writeDuration(lengthMs < 0 ? 0 : lengthMs / 1000.0);
    writeIsSeekable(player_->isSeekable());
    writeHasVideo(player_->videoSize().width() > 0);

    // libVLC through PulseAudio drops its audio output at every stop, and the next media
    // starts at the sound server's volume: give the user's settings to each new output.
    if (isPlaying_ && !audioSettingsApplied_)
        applyAudioSettings();

    switch (eventState.value_or(engineState)) {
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
        handleEnded(media);
        break;
    case PlayerState::Error:
        writeIsLoading(false);
        writeStatus(QStringLiteral("No se pudo reproducir"));
        if (!errorHandled_) {
            errorHandled_ = true;
            setError(cannotPlayMessage(currentItemName()));
        }
        break;
    case PlayerState::Stopped:
    case PlayerState::ElementaryStreamAdded:
        break;
    }
}

void PlayerStore::handleEnded(const engine::Media& media)
{
    const engine::MediaStatistics stats = media ? media.statistics() : engine::MediaStatistics{};
    const bool decodedSomething = !media || stats.decodedVideo != 0 || stats.decodedAudio != 0;
    if (!decodedSomething) {
        writeStatus(QStringLiteral("No se pudo reproducir"));
        writeIsPlaying(false);
        writeIsLoading(false);
        if (!errorHandled_) {
            errorHandled_ = true;
            setError(noTracksMessage);
        }
        return;
    }
    writeStatus(QStringLiteral("Finalizado"));
    writeIsPlaying(false);
    writeIsLoading(false);
    writeElapsed(duration_);
    if (endedHandled_)
        return;
    endedHandled_ = true;
    const QUuid nextID = playlist_.nextID();
    if (!nextID.isNull())
        play(nextID);
}

void PlayerStore::mediaPlayerStateChanged(engine::Player& player)
{
    // On libVLC's thread: read only, then move to the main thread.
    const PlayerState state = player.state();
    const engine::Media media = player.currentMedia();
    QMetaObject::invokeMethod(
        this,
        [this, state, media] {
            if (media.isNull() || currentMedia_.isNull() || !media.isSameAs(currentMedia_))
                return;
            refresh(state);
        },
        Qt::QueuedConnection);
}

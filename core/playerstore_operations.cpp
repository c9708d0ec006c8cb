#include "core/playerstore.h"

#include "core/audiofiles.h"
#include "core/fileaccess.h"
#include "core/localpath.h"
#include "core/playermessages.h"
#include "core/subtitlefiles.h"

#include <cmath>

namespace {

// A local media file is a regular file or a link to one. A folder, and also a FIFO, socket or
// device, is not: opening a FIFO blocks until a writer appears and a device "plays" forever.
bool isLocalMediaFile(const QUrl& url)
{
    return LocalPath::isRegularFile(url);
}

} // namespace

void PlayerStore::openFiles()
{
    if (!chooser_)
        return;
    // The panel answers later, from the event loop, once this operation has long returned.
    chooser_(
        OpenPanelRequest{
            QStringLiteral("Abrir en Quivera"),
            QStringLiteral("Añadir y reproducir"),
            QStringLiteral("Selecciona archivos de audio o vídeo. Se añadirán a tu lista."),
        },
        [store = QPointer<PlayerStore>(this)](const QList<QUrl>& chosen) {
            if (store && !chosen.isEmpty())
                store->add(chosen, true);
        });
}

void PlayerStore::add(const QList<QUrl>& urls, bool autoplay)
{
    QList<PlaylistItem> added;
    QList<QUrl> subtitles;
    for (const QUrl& url : urls) {
        if (SubtitleFiles::isSubtitleFile(url))
            subtitles.append(url);
        else if (isLocalMediaFile(url))
            added.append(PlaylistItem::withUrl(url));
    }
    // Subtitle files never become entries: they go with a video (playerstore_tracks.cpp). What
    // cannot be attached is said once the video plays (play clears the message).
    const QList<QUrl> forFirst = std::exchange(subtitlesForNextAdded_, {});
    const QString subtitleProblem = subtitles.isEmpty() && forFirst.isEmpty()
                                        ? QString()
                                        : attachSubtitles(subtitles, forFirst, added);
    if (added.isEmpty()) {
        if (subtitles.isEmpty())
            setError(PlayerMessages::noLocalFiles);
        reportSubtitleProblem(subtitleProblem);
        return;
    }
    expectFiles(urls);
    Playlist playlist = playlist_;
    playlist.items.append(added);
    writePlaylist(playlist);
    if (autoplay)
        play(added.first().id);
    reportSubtitleProblem(subtitleProblem);
}

void PlayerStore::expectFiles(const QList<QUrl>& urls)
{
    if (std::any_of(urls.cbegin(), urls.cend(), [](const QUrl& url) {
            return url.isLocalFile() && !SubtitleFiles::isSubtitleFile(url) && !isAudioFile(url);
        }))
        player_->prepareVideoOutput();
}

void PlayerStore::play(const QUuid& id)
{
    const qsizetype index = playlist_.indexOf(id);
    if (index < 0)
        return;
    const QUrl url = playlist_.items.at(index).url;

    letGoOfCurrentForMemory();
    player_->stop();
    releaseScopedAccess();
    if (FileAccess::request(url))
        scopedURL_ = url;

    Playlist playlist = playlist_;
    playlist.currentID = id;
    writePlaylist(playlist);
    setSelection(id);

    writeElapsed(0);
    writeDuration(0);
    writeHasVideo(false);
    writeIsSeekable(false);

    endedHandled_ = false;
    errorHandled_ = false;
    mediaFinished_ = false;
    shownState_ = engine::PlayerState::Stopped;
    setError(std::nullopt);

    // Without an engine nothing would ever report back: say why at once. Nor does anything
    // that is no longer a regular file reach the engine (a FIFO put in its place would block
    // it, and stopping it would then block the program).
    if (!player_->isValid()) {
        failWithoutEngine(player_->startupError());
        return;
    }
    if (LocalPath::exists(url) && !LocalPath::isRegularFile(url)) {
        failWithoutEngine(PlayerMessages::cannotPlay(url.fileName()));
        return;
    }

    writeIsLoading(true);
    writeIsPlaying(false);
    writeStatus(QStringLiteral("Abriendo…"));

    startEngine(url);
}

void PlayerStore::togglePlay()
{
    QUuid id = playlist_.currentID;
    if (id.isNull() && !playlist_.items.isEmpty())
        id = playlist_.items.first().id;
    if (id.isNull()) {
        openFiles();
        return;
    }
    if (player_->isPlaying())
        player_->pause();
    else if (player_->state() == engine::PlayerState::Paused)
        player_->play();
    else
        play(id);
    refresh();
}

void PlayerStore::stop()
{
    letGoOfCurrentForMemory();
    player_->stop();
    currentMedia_ = {};
    shownState_ = engine::PlayerState::Stopped;
    releaseScopedAccess();
    clearTracks();

    writeElapsed(0);
    writeDuration(0);
    writeHasVideo(false);
    writeIsSeekable(false);
    writeIsPlaying(false);
    writeIsLoading(false);
    writeStatus(QStringLiteral("Detenido"));
}

void PlayerStore::seek(double seconds)
{
    if (!isSeekable_ || !(duration_ > 0) || std::isnan(seconds))
        return;
    const double target = std::clamp(seconds, 0.0, duration_);
    player_->setTimeMs(static_cast<std::int64_t>(target * 1000));
    writeElapsed(target);
}

void PlayerStore::next()
{
    const QUuid nextID = playlist_.nextID();
    if (!nextID.isNull())
        play(nextID);
}

void PlayerStore::previous()
{
    if (elapsed_ > 3 && isSeekable_) {
        seek(0);
        return;
    }
    const qsizetype index = playlist_.indexOf(playlist_.currentID);
    if (index > 0)
        play(playlist_.items.at(index - 1).id);
    else if (!playlist_.currentID.isNull())
        play(playlist_.currentID);
}

void PlayerStore::removeSelection()
{
    if (selection_.isNull())
        return;
    const bool wasActive = isPlaying_ || isLoading_;

    Playlist playlist = playlist_;
    const bool removedCurrent = playlist.remove({selection_});
    writePlaylist(playlist);

    QUuid newSelection = playlist_.currentID;
    if (newSelection.isNull() && !playlist_.items.isEmpty())
        newSelection = playlist_.items.first().id;
    setSelection(newSelection);

    if (removedCurrent) {
        stop();
        if (wasActive && !playlist_.currentID.isNull())
            play(playlist_.currentID);
    }
}

void PlayerStore::moveSelection(qsizetype offset)
{
    if (selection_.isNull())
        return;
    Playlist playlist = playlist_;
    playlist.move(selection_, offset);
    writePlaylist(playlist);
}

void PlayerStore::clear()
{
    stop();
    writePlaylist(Playlist{});
    setSelection(QUuid());
}

void PlayerStore::failWithoutEngine(const QString& message)
{
    currentMedia_ = {};
    shownState_ = engine::PlayerState::Stopped;
    clearTracks();
    writeIsLoading(false);
    writeIsPlaying(false);
    writeStatus(QStringLiteral("No se pudo reproducir"));
    errorHandled_ = true;
    setError(message);
}

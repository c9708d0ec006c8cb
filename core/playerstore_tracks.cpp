/*
 * Picks, switches and reports the audio and subtitle tracks of the media being played, and hands
 * the engine its extra subtitle files. startTracks resets the state and builds the options before
 * the media exists; engine events then reach followTracks, which rereads the lists and, at the
 * first Playing event, settles them once. Until then added files wait in deferredFiles; afterwards
 * each goes to the engine and waits in pendingFiles until a new track id shows up. Commands from
 * the user write the engine first, then the fields, and emit trackChoiceChanged last, because
 * trackChoice is built from those fields.
 */
#include "core/playerstore.h"

#include "core/localpath.h"
#include "core/playermessages.h"
#include "core/sidecarsubtitles.h"
#include "core/subtitlefiles.h"
#include "core/tracknames.h"

#include <QFileInfo>

#include <algorithm>

namespace {

// An id that is not listed gives -1, and the two "next" methods count on it: -1 + 1 is the first
// track.
qsizetype indexOfTrack(const QList<engine::Track>& tracks, int id)
{
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        if (tracks.at(i).id == id)
            return i;
    }
    return -1;
}

QString labelOf(const QList<engine::Track>& tracks, int id)
{
    // The labels are made for the whole list at once and picked by position, so the index must
    // come from the same list.
    const qsizetype index = indexOfTrack(tracks, id);
    return index < 0 ? QString() : TrackNames::labels(tracks).at(index);
}

// "+300 ms", "−100 ms" (a minus sign, not a hyphen), "0 ms".
QString delayText(std::int64_t ms)
{
    if (ms > 0)
        return QStringLiteral("+%1 ms").arg(ms);
    if (ms < 0)
        return QStringLiteral("\u2212%1 ms").arg(-ms);
    return QStringLiteral("0 ms");
}

// A track that matches a remembered one: the same id with the same language, else the first
// with the same language and title.
int matchingTrack(const QList<engine::Track>& tracks, const engine::Track& wanted)
{
    // An id alone is not enough, since the file may have changed. Remembered id 3 in "spa", with
    // id 3 now "eng" and id 5 "spa" under the same title: this pass refuses 3 and the next one
    // returns 5.
    for (const engine::Track& track : tracks) {
        if (track.id == wanted.id && track.language == wanted.language)
            return track.id;
    }
    for (const engine::Track& track : tracks) {
        if (track.language == wanted.language && track.title == wanted.title)
            return track.id;
    }
    return -1;
}

bool isForced(const engine::Track& track)
{
    // Judged by the title alone, in lower case: "Forzados" and "Forced" both match, and an
    // untitled track counts as full.
    const QString title = track.title.toLower();
    return title.contains(QLatin1String("forz")) || title.contains(QLatin1String("forc"));
}

} // namespace

bool PlayerStore::acceptsSubtitles() const
{
    // hasVideo_ is written by refresh from the engine's video size, so this stays false while a
    // video is still opening, and the commands that ask it do nothing.
    return !currentMedia_.isNull() && hasVideo_;
}

engine::MediaOptions PlayerStore::startTracks(const QUuid& id, const QUrl& url)
{
    // First, because it replaces mediaTracks_ whole: anything written to it earlier would be lost.
    clearTracks();
    mediaTracks_.media = url;
    mediaTracks_.startedAt = QDateTime::currentDateTime();
    if (trackChoiceSource_)
        mediaTracks_.remembered = trackChoiceSource_(url);

    // The entry's own files come before the remembered ones. The order matters: with nothing
    // remembered, settleTracks shows the first attached file.
    QList<QUrl> attached = attachedSubtitles_.value(id);
    if (mediaTracks_.remembered) {
        for (const QUrl& file : mediaTracks_.remembered->subtitleFiles) {
            if (!attached.contains(file))
                attached.append(file);
        }
    }
    // Only what is still a regular file reaches libVLC (a FIFO put in its place would block
    // it); libVLC tells no one about a file it cannot read.
    engine::MediaOptions options;
    QStringList given;
    QStringList identities;
    const QString video = url.toLocalFile();
    for (const QUrl& file : std::as_const(attached)) {
        const QString identity = SubtitleFiles::identity(file);
        // Two URLs with the same identity count as one file, so the engine is not given it twice.
        if (identities.contains(identity) || !LocalPath::isRegularFile(file))
            continue;
        identities.append(identity);
        mediaTracks_.attached.append(file);
        // A file that libVLC finds beside a local video is loaded by libVLC itself, so it is
        // recorded as attached but not passed. For a video that is not local, every file kept is
        // passed.
        if (!url.isLocalFile() || !SidecarSubtitles::foundBeside(video, file.toLocalFile())) {
            options.subtitleFiles.append(file);
            given.append(file.toLocalFile());
        }
    }
    mediaTracks_.givenFiles = given;
    return options;
}

void PlayerStore::listLoadedFiles()
{
    // Read from the folder only when a file is to be matched, so that a play needs none of it;
    // as libVLC found it when the media started.
    if (mediaTracks_.loadedFilesListed || !mediaTracks_.media.isLocalFile())
        return;
    mediaTracks_.loadedFilesListed = true;
    const QString video = mediaTracks_.media.toLocalFile();
    for (const SidecarSubtitles::Sidecar& sidecar :
         SidecarSubtitles::loadedWith(video, mediaTracks_.givenFiles, mediaTracks_.startedAt)) {
        mediaTracks_.loadedFiles.append(SubtitleFiles::identity(QUrl::fromLocalFile(sidecar.path)));
        mediaTracks_.loadedLanguages.append(sidecar.language);
    }
    // Needs openingSubtitles, which settleTracks stores before it or addToCurrentMedia gets here.
    mapLoadedFiles();
}

void PlayerStore::clearTracks()
{
    // This also clears settled, so the next media goes through settleTracks again at its first
    // Playing event.
    mediaTracks_ = MediaTracks{};
    audioTracks_.clear();
    audioTrack_ = -1;
    subtitleTracks_.clear();
    subtitleTrack_ = -1;
    emit tracksChanged();
    subtitleDelayMs_ = 0;
    emit subtitleDelayChanged();
}

void PlayerStore::followTracks(const engine::StateEvent& event)
{
    // Read before settling. handleEngineEvents calls this after refresh and only if the event's
    // media is still the current one, so the lists are not mixed with those of the next entry.
    if (event.tracksChanged)
        readTracks();
    if (!mediaTracks_.settled && event.state == engine::PlayerState::Playing)
        settleTracks();
}

void PlayerStore::readTracks()
{
    const QList<engine::Track> subtitles = player_->subtitleTracks();
    // With ids 2 and 3 known and one file pending, a new id 4 is recorded as that file's track. A
    // new track with no file pending is only noted as known, so that a later file cannot claim it.
    if (mediaTracks_.settled) {
        // Tracks that appear during playback are the files added meanwhile, in order.
        for (const engine::Track& track : subtitles) {
            if (mediaTracks_.knownSubtitleIds.contains(track.id))
                continue;
            mediaTracks_.knownSubtitleIds.append(track.id);
            if (!mediaTracks_.pendingFiles.isEmpty())
                mediaTracks_.fileTracks.insert(mediaTracks_.pendingFiles.takeFirst(), track.id);
        }
    }
    audioTracks_ = player_->audioTracks();
    audioTrack_ = player_->audioTrack();
    subtitleTracks_ = subtitles;
    subtitleTrack_ = player_->subtitleTrack();
    emit tracksChanged();
}

void PlayerStore::writeTracks()
{
    // Only announces. Callers write the track fields themselves beforehand, and the engine is not
    // read back here.
    emit tracksChanged();
}

void PlayerStore::mapLoadedFiles()
{
    // libVLC adds the tracks of the files it loads after the file's own, in the order
    // SidecarSubtitles::loadedWith says, and names each one's language after the file. Only a
    // list that agrees on every language is taken.
    const QList<engine::Track>& opening = mediaTracks_.openingSubtitles;
    const qsizetype files = mediaTracks_.loadedFiles.size();
    if (files == 0 || opening.size() < files)
        return;
    // With four opening tracks and two loaded files, first is 2: tracks 0 and 1 are the video's
    // own, 2 and 3 belong to the files.
    const qsizetype first = opening.size() - files;
    for (qsizetype i = 0; i < files; ++i) {
        // All languages are compared before anything is inserted, so one mismatch adds no mapping
        // at all and trackOfFile falls back to its search by language.
        if (opening.at(first + i).language != mediaTracks_.loadedLanguages.at(i))
            return;
    }
    for (qsizetype i = 0; i < files; ++i)
        mediaTracks_.fileTracks.insert(mediaTracks_.loadedFiles.at(i), opening.at(first + i).id);
}

int PlayerStore::trackOfFile(const QString& identity) const
{
    // The exact mapping goes first; it holds files matched by order at the start and files added
    // during playback.
    if (const auto found = mediaTracks_.fileTracks.constFind(identity);
        found != mediaTracks_.fileTracks.constEnd())
        return found.value();
    const qsizetype loaded = mediaTracks_.loadedFiles.indexOf(identity);
    if (loaded < 0)
        return -1;
    // The tracks could not be told apart by their order: the last untitled track with the
    // language libVLC reads from the file's name.
    const QString language = mediaTracks_.loadedLanguages.at(loaded);
    const QList<engine::Track>& opening = mediaTracks_.openingSubtitles;
    // Searched from the end because the tracks of loaded files follow the video's own.
    for (qsizetype i = opening.size() - 1; i >= 0; --i) {
        const engine::Track& track = opening.at(i);
        if (track.language == language && track.title.isEmpty())
            return track.id;
    }
    return -1;
}

void PlayerStore::settleTracks()
{
    // Set before the deferred files are handed on below: addToCurrentMedia would otherwise just
    // defer them again.
    mediaTracks_.settled = true;
    readTracks();
    for (const engine::Track& track : std::as_const(subtitleTracks_))
        mediaTracks_.knownSubtitleIds.append(track.id);
    // A snapshot of the start. Tracks added later must stay out of it, since mapLoadedFiles counts
    // back from its end.
    mediaTracks_.openingSubtitles = subtitleTracks_;

    // A remembered choice wins over an attached file, and that over the automatic Spanish pick.
    // Even a remembered choice whose tracks no longer match keeps the other two from running.
    if (mediaTracks_.remembered) {
        applyRememberedChoice(*mediaTracks_.remembered);
    } else if (!mediaTracks_.attached.isEmpty()) {
        // The file the user brought with the video is what they want to see.
        listLoadedFiles();
        const int track = trackOfFile(SubtitleFiles::identity(mediaTracks_.attached.first()));
        if (track >= 0 && track != subtitleTrack_) {
            player_->setSubtitleTrack(track);
            subtitleTrack_ = track;
            writeTracks();
        }
    } else if (!mediaTracks_.userChoseSubtitles) {
        chooseSpanishSubtitles();
    }

    // Handled after the choice above, so that a file the user added while the media was opening
    // has the last word.
    const QList<QUrl> deferred = std::exchange(mediaTracks_.deferredFiles, {});
    for (const QUrl& file : deferred)
        addToCurrentMedia(file);
    // A remembered delay has only reached the field so far; here the engine gets it.
    if (subtitleDelayMs_ != 0)
        player_->setSubtitleDelayMs(subtitleDelayMs_);
}

void PlayerStore::chooseSpanishSubtitles()
{
    // Spanish subtitles for audio that is not (known to be) Spanish; otherwise the file's own
    // choice stands.
    const qsizetype audio = indexOfTrack(audioTracks_, audioTrack_);
    // An unknown audio language does not stop the search; only audio known to be Spanish does.
    if (audio >= 0 && TrackNames::isSpanish(audioTracks_.at(audio).language))
        return;
    const qsizetype shown = indexOfTrack(subtitleTracks_, subtitleTrack_);
    if (shown >= 0 && TrackNames::isSpanish(subtitleTracks_.at(shown).language))
        return;
    int chosen = -1;
    // For Spanish tracks 4 "Forzados", 5 untitled and 6 untitled, 4 is taken first, 5 replaces it,
    // and 6 does not replace 5. If all are forced, the first one stays.
    for (const engine::Track& track : std::as_const(subtitleTracks_)) {
        if (!TrackNames::isSpanish(track.language))
            continue;
        // Forced subtitles only translate signs and foreign lines: full ones first.
        if (chosen < 0 || (isForced(subtitleTracks_.at(indexOfTrack(subtitleTracks_, chosen))) &&
                           !isForced(track)))
            chosen = track.id;
    }
    if (chosen < 0)
        return;
    // trackChoiceChanged is not emitted: an automatic pick does not by itself make the memory keep
    // the choices.
    player_->setSubtitleTrack(chosen);
    subtitleTrack_ = chosen;
    writeTracks();
    emit noticeRequested(QStringLiteral("Subtítulos: ") + labelOf(subtitleTracks_, chosen));
}

// Replays a kept choice without a notice or trackChoiceChanged, as the user has changed nothing. A
// part that is absent or finds no match leaves the engine's track as it is.
void PlayerStore::applyRememberedChoice(const TrackChoice& choice)
{
    if (choice.audio) {
        const int track = matchingTrack(audioTracks_, *choice.audio);
        if (track >= 0 && track != audioTrack_) {
            player_->setAudioTrack(track);
            audioTrack_ = track;
        }
    }
    if (choice.subtitles) {
        const int track =
            choice.subtitles->id < 0 ? -1 : matchingTrack(subtitleTracks_, *choice.subtitles);
        // A track of -1 has two meanings here, told apart by the remembered id: a negative id
        // means subtitles off and is applied, while id 3 without a match changes nothing.
        if ((track >= 0 || choice.subtitles->id < 0) && track != subtitleTrack_) {
            player_->setSubtitleTrack(track);
            subtitleTrack_ = track;
        }
    }
    writeTracks();
    if (choice.subtitleDelayMs != subtitleDelayMs_) {
        subtitleDelayMs_ = choice.subtitleDelayMs;
        emit subtitleDelayChanged();
    }
}

void PlayerStore::setAudioTrack(int id)
{
    // Unlike setSubtitleTrack, this takes no negative id as "off": an id outside the list is
    // ignored.
    if (indexOfTrack(audioTracks_, id) < 0)
        return;
    player_->setAudioTrack(id);
    audioTrack_ = id;
    writeTracks();
    emit noticeRequested(QStringLiteral("Audio: ") + labelOf(audioTracks_, id));
    emit trackChoiceChanged();
}

void PlayerStore::nextAudioTrack()
{
    if (audioTracks_.isEmpty())
        return;
    const qsizetype current = indexOfTrack(audioTracks_, audioTrack_);
    // Wraps around: from the last of three, (2 + 1) % 3 is 0. An unlisted current track also leads
    // to the first.
    setAudioTrack(audioTracks_.at((current + 1) % audioTracks_.size()).id);
}

void PlayerStore::setSubtitleTrack(int id)
{
    if (currentMedia_.isNull() || (id >= 0 && indexOfTrack(subtitleTracks_, id) < 0))
        return;
    // Lets trackChoice tell subtitles turned off on purpose from no choice made, once no track is
    // shown.
    mediaTracks_.userChoseSubtitles = true;
    player_->setSubtitleTrack(id < 0 ? -1 : id);
    subtitleTrack_ = id < 0 ? -1 : id;
    writeTracks();
    notifySubtitles();
    emit trackChoiceChanged();
}

void PlayerStore::nextSubtitleTrack()
{
    if (!acceptsSubtitles())
        return;
    const qsizetype current = indexOfTrack(subtitleTracks_, subtitleTrack_);
    // After the last one (or with none): off.
    const qsizetype next = current + 1;
    // With two tracks the cycle is first, second, off, first. With no tracks it is always off.
    setSubtitleTrack(next < subtitleTracks_.size() ? subtitleTracks_.at(next).id : -1);
}

void PlayerStore::notifySubtitles()
{
    emit noticeRequested(subtitleTrack_ < 0
                             ? QStringLiteral("Subtítulos: desactivados")
                             : QStringLiteral("Subtítulos: ") + labelOf(subtitleTracks_, subtitleTrack_));
}

void PlayerStore::shiftSubtitleDelay(std::int64_t ms)
{
    if (!acceptsSubtitles())
        return;
    subtitleDelayMs_ += ms;
    // The engine gets the total, not the step: 200 ms shifted by -300 sends -100.
    player_->setSubtitleDelayMs(subtitleDelayMs_);
    emit subtitleDelayChanged();
    emit noticeRequested(QStringLiteral("Subtítulos: ") + delayText(subtitleDelayMs_));
    emit trackChoiceChanged();
}

void PlayerStore::resetSubtitleDelay()
{
    if (!acceptsSubtitles())
        return;
    subtitleDelayMs_ = 0;
    player_->setSubtitleDelayMs(0);
    emit subtitleDelayChanged();
    emit noticeRequested(QStringLiteral("Subtítulos: ") + delayText(0));
    emit trackChoiceChanged();
}

PlayerStore::TrackChoice PlayerStore::trackChoice() const
{
    TrackChoice choice;
    if (currentMedia_.isNull())
        return choice;
    if (const qsizetype audio = indexOfTrack(audioTracks_, audioTrack_); audio >= 0)
        choice.audio = audioTracks_.at(audio);
    if (const qsizetype shown = indexOfTrack(subtitleTracks_, subtitleTrack_); shown >= 0)
        choice.subtitles = subtitleTracks_.at(shown);
    else if (mediaTracks_.userChoseSubtitles)
        choice.subtitles = engine::Track{};
    choice.subtitleDelayMs = subtitleDelayMs_;
    choice.subtitleFiles = mediaTracks_.attached;
    return choice;
}

void PlayerStore::attachToNextAdded(const QList<QUrl>& subtitleFiles)
{
    subtitlesForNextAdded_.append(subtitleFiles);
}

void PlayerStore::chooseSubtitleFiles()
{
    if (!chooser_ || !acceptsSubtitles())
        return;
    // A copy, since mediaTracks_ may belong to another media by the time the panel answers. The
    // QPointer covers a store destroyed meanwhile.
    const QUrl video = mediaTracks_.media;
    chooser_(
        OpenPanelRequest{
            QStringLiteral("Añadir archivo de subtítulos"),
            QStringLiteral("Añadir"),
            QStringLiteral("Selecciona un archivo de subtítulos para «%1».").arg(video.fileName()),
            {SubtitleFiles::nameFilter()},
            video.isLocalFile() ? QFileInfo(video.toLocalFile()).absolutePath() : QString(),
        },
        [store = QPointer<PlayerStore>(this), video](const QList<QUrl>& chosen) {
            // Only for the video the panel was opened for.
            if (store && !chosen.isEmpty() && store->mediaTracks_.media == video)
                store->addSubtitleFiles(chosen);
        });
}

void PlayerStore::addSubtitleFiles(const QList<QUrl>& files)
{
    // With nothing listed as added, the files go to the current video.
    reportSubtitleProblem(attachSubtitles(files, {}, {}));
}

void PlayerStore::reportSubtitleProblem(const QString& message)
{
    if (message.isEmpty())
        return;
    // One message at a time: with another one still up, this one passes as a notice.
    if (error_)
        emit noticeRequested(message);
    else
        setError(message);
}

// Works in two steps: place sorts each file into a problem or an attachment, then the attachments
// are carried out. A bad file does not hold back the good ones, and the returned text is empty
// when there was no problem.
QString PlayerStore::attachSubtitles(const QList<QUrl>& subtitles, const QList<QUrl>& forFirst,
                                     const QList<PlaylistItem>& added)
{
    QStringList problems;
    QList<std::pair<QUrl, QUuid>> attachments;
    const auto place = [&](const QUrl& file, bool toFirst) {
        if (const QString problem = SubtitleFiles::problemWith(file); !problem.isEmpty()) {
            problems.append(problem);
            return;
        }
        if (!added.isEmpty()) {
            // A file that is named after none of the added items goes to the first one, and so
            // does every file of forFirst, whatever its name.
            QUuid target = added.first().id;
            if (!toFirst) {
                for (const PlaylistItem& item : added) {
                    if (SubtitleFiles::isNamedAfter(file, item.url)) {
                        target = item.id;
                        break;
                    }
                }
            }
            attachments.append({file, target});
            return;
        }
        // Nothing added with it: the current video's, if it is one.
        const bool videoKnownMissing =
            currentMedia_.isNull() || (mediaTracks_.settled && !hasVideo_);
        // Before the tracks settle, a false hasVideo_ may only mean that the video size is not
        // known yet, so the file passes and addToCurrentMedia defers it.
        if (videoKnownMissing) {
            problems.append(
                QStringLiteral("No se pueden cargar los subtítulos de «%1»: no hay ningún vídeo "
                               "en reproducción al que añadirlos.")
                    .arg(file.fileName()));
            return;
        }
        attachments.append({file, playlist_.currentID});
    };
    for (const QUrl& file : forFirst)
        place(file, true);
    for (const QUrl& file : subtitles)
        place(file, false);

    for (const auto& [file, target] : std::as_const(attachments)) {
        if (!added.isEmpty()) {
            // Only stored under the entry's id; startTracks gives the files to the engine when
            // that entry is played.
            QList<QUrl>& list = attachedSubtitles_[target];
            if (!list.contains(file))
                list.append(file);
        } else {
            addToCurrentMedia(file);
        }
    }
    if (problems.isEmpty())
        return {};
    QString message = problems.first();
    // Only the first problem is spelled out. Three problems show its text plus "y 2 archivos más".
    if (problems.size() == 2)
        message += QStringLiteral(" (y otro archivo con problemas)");
    else if (problems.size() > 2)
        message += QStringLiteral(" (y %1 archivos más con problemas)").arg(problems.size() - 1);
    return message;
}

void PlayerStore::addToCurrentMedia(const QUrl& file)
{
    // While the media opens, a new track could be one of its own, so the file waits for
    // settleTracks.
    if (!mediaTracks_.settled) {
        if (!mediaTracks_.deferredFiles.contains(file))
            mediaTracks_.deferredFiles.append(file);
        return;
    }
    const QString identity = SubtitleFiles::identity(file);
    mediaTracks_.userChoseSubtitles = true;
    const bool known = std::any_of(mediaTracks_.attached.begin(), mediaTracks_.attached.end(),
                                   [&](const QUrl& attached) {
                                       return SubtitleFiles::identity(attached) == identity;
                                   });
    if (!known) {
        mediaTracks_.attached.append(file);
        // Kept for the playlist entry too, so that playing it again in this run attaches the file
        // from the start.
        QList<QUrl>& entry = attachedSubtitles_[playlist_.currentID];
        if (!entry.contains(file))
            entry.append(file);
    }
    emit trackChoiceChanged();
    // Already given to the engine and waiting for its track: asking again would load it twice.
    if (mediaTracks_.pendingFiles.contains(identity))
        return;
    // Must come before the test below, because loadedFiles is empty until the folder has been
    // read.
    listLoadedFiles();
    // A file the engine has already (libVLC found it beside the video, or it was added before)
    // is shown, never loaded a second time.
    const bool loaded = mediaTracks_.fileTracks.contains(identity) ||
                        mediaTracks_.loadedFiles.contains(identity);
    if (loaded) {
        const int track = trackOfFile(identity);
        // A loaded file whose track cannot be told stays as it is: nothing is switched, and it is
        // still not loaded again.
        if (track >= 0)
            setSubtitleTrack(track);
        return;
    }
    // Queued before the engine is told, in the same order as the requests, because readTracks
    // gives each new track to the first file waiting.
    mediaTracks_.pendingFiles.append(identity);
    player_->addSubtitleFile(file, true);
    emit noticeRequested(QStringLiteral("Subtítulos: «%1»").arg(file.fileName()));
}

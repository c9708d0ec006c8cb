/*
 * Copies the current media's track choices and speed into its memory record and turns such a
 * record back into values the store can use. Saving goes through currentKey_, while track choices
 * are looked up by the media's URL and returned to the caller, and the speed is applied directly.
 * Without a memory, each of these operations does nothing.
 */
#include "core/localpath.h"
#include "core/mediamemory.h"
#include "core/playbackrate.h"
#include "core/playerstore.h"

#include <cmath>

// The user's choices for a file (its speed, audio and subtitle tracks, subtitle delay and the
// subtitle files attached to it) are kept in the player's memory and come back the next time
// that file plays. They are choices, not a place: unlike the resume position they are kept
// also when resuming is off.

namespace {

std::optional<engine::Track> rememberedTrack(std::optional<int> id, const QString& language,
                                             const QString& title)
{
    if (!id)
        return std::nullopt;
    return engine::Track{*id, language, title};
}

} // namespace

std::optional<PlayerStore::TrackChoice> PlayerStore::rememberedChoice(const QUrl& media) const
{
    if (!memory_)
        return std::nullopt;
    const std::optional<FileMemory> kept = memory_->recall(MediaMemory::keyFor(media));
    // These test presence, not value: a stored subtitle track of -1 (off) still counts as a
    // choice. A record holding only a speed or a place gives none.
    if (!kept || (!kept->audioTrack && !kept->subtitleTrack && !kept->subtitleDelayMs &&
                  kept->subtitleFiles.isEmpty()))
        return std::nullopt;
    TrackChoice choice;
    choice.audio = rememberedTrack(kept->audioTrack, kept->audioLanguage, kept->audioTitle);
    choice.subtitles =
        rememberedTrack(kept->subtitleTrack, kept->subtitleLanguage, kept->subtitleTitle);
    choice.subtitleDelayMs = kept->subtitleDelayMs.value_or(0);
    for (const QByteArray& path : kept->subtitleFiles)
        choice.subtitleFiles.append(LocalPath::toUrl(path));
    return choice;
}

void PlayerStore::keepChoicesOfCurrent()
{
    if (!memory_ || currentKey_.isEmpty())
        return;
    // Starts from the existing record because remember() is handed a whole one; a fresh record
    // would lose the fields not set below.
    FileMemory kept = memory_->recall(currentKey_).value_or(FileMemory{});
    const TrackChoice choice = trackChoice();
    kept.audioTrack = choice.audio ? std::optional<int>(choice.audio->id) : std::nullopt;
    kept.audioLanguage = choice.audio ? choice.audio->language : QString();
    kept.audioTitle = choice.audio ? choice.audio->title : QString();
    kept.subtitleTrack = choice.subtitles ? std::optional<int>(choice.subtitles->id) : std::nullopt;
    kept.subtitleLanguage = choice.subtitles ? choice.subtitles->language : QString();
    kept.subtitleTitle = choice.subtitles ? choice.subtitles->title : QString();
    // Zero is stored as absent, so an unshifted delay alone does not make rememberedChoice()
    // report a choice; value_or(0) restores it there.
    kept.subtitleDelayMs = choice.subtitleDelayMs != 0
                               ? std::optional<std::int64_t>(choice.subtitleDelayMs)
                               : std::nullopt;
    kept.subtitleFiles.clear();
    for (const QUrl& file : choice.subtitleFiles) {
        if (const QByteArray path = LocalPath::fromUrl(file); !path.isEmpty())
            kept.subtitleFiles.append(path);
    }
    // Normal speed is stored as absent, which also erases a speed kept earlier: after 1.5 and then
    // back to 1, nothing is left to reapply.
    kept.rate = PlaybackRate::same(rate_, PlaybackRate::normal) ? std::nullopt
                                                                 : std::optional<double>(rate_);
    memory_->remember(currentKey_, kept);
}

void PlayerStore::startAtRememberedRate()
{
    if (!memory_ || currentKey_.isEmpty())
        return;
    const std::optional<FileMemory> kept = memory_->recall(currentKey_);
    // NaN compares false with every bound, so it is dropped before clamping.
    if (!kept || !kept->rate || std::isnan(*kept->rate))
        return;
    const double rate = PlaybackRate::clamped(*kept->rate);
    if (PlaybackRate::same(rate, rate_))
        return;
    // Written first, since the notice reads rate_.
    writeRate(rate);
    emit noticeRequested(QStringLiteral("Velocidad: ") + PlaybackRate::text(rate_));
}

#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// The subtitle files libVLC 3 loads with a local video by itself, with the engine's options
// (core/engineoptions.h keeps its defaults: detection on, "fuzzy" level 3, and the folders
// ./Subtitles, ./subtitles, ./Subs and ./subs beside the video). Mirrors its rule, so that the
// program never gives libVLC a file a second time and knows which track is which file's.
//
// libVLC's rule: a file with a subtitle extension, not hidden, a regular file, whose name
// without extension, lower-cased with every run of other characters than ASCII letters and
// digits made one blank, equals the video's name treated the same way or contains it followed
// by more ("película.srt", "película.es.srt", "Película (2001).spa.ass" for "película.mkv").
namespace SidecarSubtitles {

struct Sidecar {
    QString path;
    // What libVLC reads as the track's language: the part of the path between its last two
    // dots ("es" for "película.es.srt"); empty when there is none.
    QString language;
};

// What libVLC reads as a subtitle file's language from its path.
QString languageInName(const QString& path);

// The files libVLC loads with `videoPath`, in the order it loads them, so in the order their
// tracks are added: first the `givenFiles` (handed to it with the media), then the ones it
// finds, the closer names first and alphabetically among equals. With `listedAt`, the folder is
// taken as it was then: a file whose status changed later (made, moved in, rewritten) was not
// there for libVLC to find.
QList<Sidecar> loadedWith(const QString& videoPath, const QStringList& givenFiles = {},
                          const QDateTime& listedAt = {});

// Whether libVLC finds `subtitlePath` beside `videoPath` by itself.
bool foundBeside(const QString& videoPath, const QString& subtitlePath);

} // namespace SidecarSubtitles

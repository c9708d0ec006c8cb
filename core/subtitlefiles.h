#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

// Subtitle files the user hands the program (the open panel, a drop, --sub-file): which files
// count as subtitles, which video a file goes with, and whether a file can be one.
namespace SubtitleFiles {

// The extensions taken as subtitle files, lower case: SubRip, ASS, SSA, WebVTT and SUB.
const QStringList& extensions();
// The open panel's filter: "Subtítulos (*.srt *.ass *.ssa *.vtt *.sub)".
QString nameFilter();

// A local file whose name ends with one of those extensions (in any case).
bool isSubtitleFile(const QUrl& url);

// Whether the subtitle file is named after the video: its name without the extension is the
// video's without its own, alone or followed by a dot and more ("película.srt",
// "película.es.srt", "película.forced.spa.ass" for "película.mkv"). Letter case aside.
bool isNamedAfter(const QUrl& subtitle, const QUrl& video);

// Why the file cannot be loaded as subtitles, in the user's words (one sentence naming the
// file); empty when it can. Reads at most the first 64 KiB. A FIFO, folder or device is
// refused before anything opens it, and the file is opened without blocking.
QString problemWith(const QUrl& file);

// The same path for the same file reached another way (a link, "..", a relative path).
QString identity(const QUrl& file);

} // namespace SubtitleFiles

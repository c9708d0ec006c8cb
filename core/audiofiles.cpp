/*
 * Judges a URL by the text after the last dot of its file name, against a fixed list and without
 * opening the file.
 */
#include "core/audiofiles.h"

#include <QLatin1StringView>

#include <algorithm>
#include <array>

bool isAudioFile(const QUrl& url)
{
    static const std::array<QLatin1StringView, 11> audio{
        QLatin1StringView("mp3"),  QLatin1StringView("m4a"),  QLatin1StringView("aac"),
        QLatin1StringView("wav"),  QLatin1StringView("aiff"), QLatin1StringView("aif"),
        QLatin1StringView("flac"), QLatin1StringView("ogg"),  QLatin1StringView("opus"),
        QLatin1StringView("wma"),  QLatin1StringView("alac")};
    const QString name = url.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // No dot gives -1, ".mp3" gives 0 and "song." ends in its dot: none of them has both a name
    // and an extension.
    if (dot <= 0 || dot == name.size() - 1)
        return false;
    const QString extension = name.mid(dot + 1).toLower();
    return std::any_of(audio.begin(), audio.end(),
                       [&extension](QLatin1StringView candidate) { return extension == candidate; });
}

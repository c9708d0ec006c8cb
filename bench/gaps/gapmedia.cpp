/*
 * Makes the clips by running ffmpeg and gathers their paths and links in a GapMedia. Each step
 * first looks for its result on disk and does nothing when it is there, so a later call with the
 * same folder only fills in the paths. makeGapMedia() goes in order: encode the three clips, copy
 * each, then link to the clips; a failure in encoding or copying gives back an empty GapMedia
 * before any link is made.
 */
#include "gapmedia.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cstdio>

namespace {

// Length of the tone and of the video. A new value has no effect on clips already in the folder,
// since ffmpeg() keeps what exists.
constexpr int seconds = 6;

bool ffmpeg(const QString& file, const QStringList& arguments)
{
    if (QFile::exists(file))
        return true;
    // ffmpeg writes under a temporary name that is renamed only on success, so an interrupted run
    // leaves nothing that passes for a finished clip. The extension is repeated at the end
    // (tone.mp3.part.mp3) because ffmpeg picks the container from it.
    const QString part = file + QStringLiteral(".part.") + file.section(QLatin1Char('.'), -1);
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("ffmpeg"),
                  QStringList{QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"),
                              QStringLiteral("-loglevel"), QStringLiteral("error"),
                              QStringLiteral("-y")} +
                      arguments + QStringList{part});
    // The wait ends after five minutes; it is also false when ffmpeg could not be started.
    if (!process.waitForFinished(300000) || process.exitCode() != 0) {
        std::fprintf(stderr, "gaps: ffmpeg could not make %s\n", qPrintable(file));
        QFile::remove(part);
        return false;
    }
    return QFile::rename(part, file);
}

QStringList tone()
{
    return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("sine=frequency=440:beep_factor=4:sample_rate=48000:duration=%1")
                .arg(seconds),
            QStringLiteral("-ac"), QStringLiteral("2")};
}

bool copyOnce(const QString& from, const QString& to)
{
    return QFile::exists(to) || QFile::copy(from, to);
}

} // namespace

QList<QUrl> GapMedia::switching() const
{
    // The three kinds come in turn, then their second copies, so neighbours differ in kind, also
    // where a cycle wraps from videoSecond to mp3.
    QList<QUrl> urls;
    for (const QString& file : {mp3, flac, video, mp3Second, flacSecond, videoSecond})
        urls << QUrl::fromLocalFile(file);
    return urls;
}

GapMedia makeGapMedia(const QString& folder)
{
    QDir dir(folder);
    dir.mkpath(QStringLiteral("handover"));
    GapMedia media;
    media.mp3 = dir.filePath(QStringLiteral("tone.mp3"));
    media.flac = dir.filePath(QStringLiteral("tone.flac"));
    media.video = dir.filePath(QStringLiteral("clip.mp4"));
    media.mp3Second = dir.filePath(QStringLiteral("tone-2.mp3"));
    media.flacSecond = dir.filePath(QStringLiteral("tone-2.flac"));
    media.videoSecond = dir.filePath(QStringLiteral("clip-2.mp4"));
    // && stops at the first failure, and the copies come last because they need the finished
    // clips.
    const bool made =
        ffmpeg(media.mp3, tone() + QStringList{QStringLiteral("-c:a"), QStringLiteral("libmp3lame"),
                                               QStringLiteral("-b:a"), QStringLiteral("128k")}) &&
        ffmpeg(media.flac, tone() + QStringList{QStringLiteral("-c:a"), QStringLiteral("flac")}) &&
        ffmpeg(media.video,
               QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("testsrc2=size=640x360:rate=25:duration=%1").arg(seconds)} +
                   tone() +
                   QStringList{QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                               QStringLiteral("-g"), QStringLiteral("25"), QStringLiteral("-c:v"),
                               QStringLiteral("libx264"), QStringLiteral("-preset"),
                               QStringLiteral("veryfast"), QStringLiteral("-c:a"),
                               QStringLiteral("aac"), QStringLiteral("-b:a"),
                               QStringLiteral("128k"), QStringLiteral("-movflags"),
                               QStringLiteral("+faststart"), QStringLiteral("-shortest")}) &&
        copyOnce(media.mp3, media.mp3Second) && copyOnce(media.flac, media.flacSecond) &&
        copyOnce(media.video, media.videoSecond);
    if (!made)
        return {};
    // i % 3 spreads the links over the kinds: i = 0 gives "001 clip.mp4", i = 1 "002 tone.mp3", i
    // = 3 "004 clip.mp4". The number makes each URL different although only three files lie behind
    // them.
    const QStringList kinds{media.video, media.mp3, media.flac};
    for (int i = 0; i < 100; ++i) {
        const QString& target = kinds[i % 3];
        const QString link = dir.filePath(QStringLiteral("handover/%1 %2")
                                              .arg(i + 1, 3, 10, QLatin1Char('0'))
                                              .arg(QFileInfo(target).fileName()));
        if (!QFileInfo::exists(link))
            QFile::link(target, link);
        media.handOver << QUrl::fromLocalFile(link);
    }
    return media;
}

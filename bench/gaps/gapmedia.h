#pragma once

// The files the gap benchmark plays, made with ffmpeg the first time into a folder that later
// runs (and the build being compared) reuse: 6-second MP3, FLAC and video clips, a second copy
// of each, and 100 links to them for the hand-over.

#include <QList>
#include <QString>
#include <QUrl>

struct GapMedia {
    QString mp3, mp3Second;
    QString flac, flacSecond;
    QString video, videoSecond;
    QList<QUrl> handOver; // 100 files

    // What the switching scenario cycles through.
    QList<QUrl> switching() const;
};

// Empty paths when ffmpeg failed (the reason is printed).
GapMedia makeGapMedia(const QString& folder);

#pragma once

#include <QUrl>

// Whether a file's name says it holds sound only (its extension is one of the audio formats:
// MP3, AAC, WAV, FLAC, Ogg, Opus…), letter case aside. Anything else may hold a picture.
bool isAudioFile(const QUrl& url);

#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace PlaybackDiagnostics {

// The samples of a folder: every entry directly inside it (files and folders alike), without
// those whose name begins with "." or "invalid", sorted by name in plain byte order (upper case
// before lower case, "clip10" before "clip2"). An unreadable or missing folder gives none.
QList<QUrl> discoverSamples(const QString& folder);

// The first sample whose extension is exactly "mp4" (case-sensitive).
std::optional<QUrl> controlClip(const QList<QUrl>& samples);

// The broken file the error check plays: "invalid.mp4" in the samples folder.
QString invalidSamplePath(const QString& folder);

} // namespace PlaybackDiagnostics

#include "diagnostics/samples.h"

#include "core/localpath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <dirent.h>

namespace PlaybackDiagnostics {

QList<QUrl> discoverSamples(const QString& folder)
{
    // Names as the folder holds them, bytes: Qt's listings leave out every name that is no
    // UTF-8, and such a sample must be played and reported too.
    const QByteArray path = QFile::encodeName(QDir(folder).absolutePath());
    QList<QByteArray> names;
    if (DIR* dir = ::opendir(path.constData())) {
        while (const dirent* entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (!name.startsWith('.') && !name.startsWith("invalid"))
                names.append(name);
        }
        ::closedir(dir);
    }
    // Byte order of the names: code point order for UTF-8, free of locale and of UTF-16 quirks.
    std::sort(names.begin(), names.end());

    QList<QUrl> samples;
    samples.reserve(names.size());
    for (const QByteArray& name : std::as_const(names))
        samples.append(LocalPath::toUrl(path.endsWith('/') ? path + name : path + '/' + name));
    return samples;
}

std::optional<QUrl> controlClip(const QList<QUrl>& samples)
{
    for (const QUrl& sample : samples) {
        if (QFileInfo(sample.toLocalFile()).suffix() == QStringLiteral("mp4"))
            return sample;
    }
    return std::nullopt;
}

QString invalidSamplePath(const QString& folder)
{
    return QDir(folder).absoluteFilePath(QStringLiteral("invalid.mp4"));
}

} // namespace PlaybackDiagnostics

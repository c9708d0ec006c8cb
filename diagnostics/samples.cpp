#include "diagnostics/samples.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace PlaybackDiagnostics {

QList<QUrl> discoverSamples(const QString& folder)
{
    const QDir dir(folder);
    QStringList names = dir.entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    names.removeIf([](const QString& name) {
        return name.startsWith(QLatin1Char('.')) || name.startsWith(QStringLiteral("invalid"));
    });

    // Byte order of the UTF-8 names: code point order, free of locale and of UTF-16 quirks.
    std::stable_sort(names.begin(), names.end(),
                     [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });

    QList<QUrl> samples;
    samples.reserve(names.size());
    for (const QString& name : names)
        samples.append(QUrl::fromLocalFile(dir.absoluteFilePath(name)));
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

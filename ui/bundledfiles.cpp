#include "ui/bundledfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {
QString& overrideDirectory()
{
    static QString directory;
    return directory;
}
} // namespace

QString bundledFilePath(const QString& name)
{
    QStringList folders;
    if (!overrideDirectory().isEmpty()) {
        folders << overrideDirectory();
    } else {
        const QString appDir = QCoreApplication::applicationDirPath();
        folders << appDir + QStringLiteral("/share/quivera")
                << appDir + QStringLiteral("/../share/quivera");
    }
    for (const QString& folder : folders) {
        const QFileInfo info(QDir(folder).filePath(name));
        if (info.exists())
            return QDir::cleanPath(info.absoluteFilePath());
    }
    return {};
}

void setBundledDataDirectory(const QString& directory)
{
    overrideDirectory() = directory;
}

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
        // The program sits at the top of the build tree or in bin/ of an installed tree;
        // test programs sit a few folders deeper in the build tree.
        QDir dir(QCoreApplication::applicationDirPath());
        for (int level = 0; level < 4; ++level) {
            folders << dir.filePath(QStringLiteral("share/quivera"));
            if (!dir.cdUp())
                break;
        }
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

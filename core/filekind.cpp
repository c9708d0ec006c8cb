#include "core/filekind.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>

FileKind fileKindAt(const QByteArray& path)
{
    struct stat status {};
    if (::stat(path.constData(), &status) != 0) {
        if (errno != ENOENT && errno != ENOTDIR)
            return FileKind::Other;
        // A dangling link is a place for a new file; a loop of links is not (stat said ELOOP).
        return FileKind::Missing;
    }
    return S_ISREG(status.st_mode) ? FileKind::Regular : FileKind::Other;
}

FileKind fileKindAt(const QString& path)
{
    return fileKindAt(QFile::encodeName(path));
}

#include "core/fileaccess.h"

#include "core/localpath.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace FileAccess {

bool request(const QUrl& fileUrl)
{
    if (!fileUrl.isLocalFile())
        return false;
#ifdef Q_OS_UNIX
    // Never block: the file may have been replaced by a FIFO since it was added, and opening a
    // FIFO waits for a writer. Non-blocking, and only a regular file counts.
    const int fd = ::open(LocalPath::fromUrl(fileUrl).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status {};
    const bool regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    ::close(fd);
    return regular;
#else
    const QString path = fileUrl.toLocalFile();
    if (!QFileInfo(path).isFile())
        return false;
    QFile file(path);
    return file.open(QIODevice::ReadOnly);
#endif
}

void release(const QUrl&)
{
    // Nothing is held open between request and release on this platform.
}

} // namespace FileAccess

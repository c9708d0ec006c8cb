#include "core/fileaccess.h"

#include <QFile>

namespace FileAccess {

bool request(const QUrl& fileUrl)
{
    if (!fileUrl.isLocalFile())
        return false;
    QFile file(fileUrl.toLocalFile());
    return file.open(QIODevice::ReadOnly);
}

void release(const QUrl&)
{
    // Nothing is held open between request and release on this platform.
}

} // namespace FileAccess

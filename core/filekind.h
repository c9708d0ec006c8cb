#pragma once

#include <QByteArray>
#include <QString>

// What is at the path of a file the program keeps for itself (settings, a database), found
// without opening it. Opening a FIFO waits for a writer, and a device may never end: such a
// path must be treated like an unreadable file, and nothing written to it.
enum class FileKind {
    Missing, // nothing there, or a link to nothing: a new file may be made
    Regular, // a regular file, or a link to one
    Other,   // a FIFO, socket, device or folder, a link to one, a loop of links, or a path that
             // cannot be looked at (a folder on the way that may not be searched)
};

FileKind fileKindAt(const QByteArray& path);
FileKind fileKindAt(const QString& path);

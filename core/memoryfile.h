#pragma once

// The file side of the player's memory, before SQLite opens anything: its folder, what lies
// where the database should be, the lock that keeps two programs from repairing it at once, and
// moving a damaged database aside. Paths are bytes, as the file system has them. Called on the
// memory's own thread only; nothing here touches the main thread.

#include <QByteArray>
#include <QString>

#include <chrono>

namespace MemoryFile {

// The database file's name inside its folder.
inline constexpr char databaseName[] = "quivera.db";

// Makes the folder and its missing parents, readable only by the user (mode 0700); true when
// it is a folder now.
bool makeFolder(const QByteArray& folder);

enum class Found {
    Missing,
    // A regular file (or a link to one) the user can read and write.
    Usable,
    // Anything else: a folder, FIFO, socket or device (opening a FIFO would block), a link to
    // nothing, or a file the user cannot read and write. Never opened.
    Unusable,
};
Found inspect(const QByteArray& path);

// A new, empty database file, readable only by the user; false when it cannot be made (or
// something is there already).
bool createEmpty(const QByteArray& path);
// A file or folder of the user's, readable only by them from now on (whatever umask made it).
// SQLite makes its journal files with the database's mode.
void keepPrivate(const QByteArray& path);

// Moves what lies at `path` (and the journal files SQLite keeps beside it) aside as
// "<name>-dañado-<date>", but only once a fresh, empty database file can be made, which then
// takes its place. Nothing is deleted or overwritten. Answers the new name of the damaged
// file; empty when nothing was moved.
QByteArray moveAsideForFresh(const QByteArray& path);

// An exclusive lock on the folder while the database is checked, repaired or made, so that two
// programs starting at once neither repair it both nor make it twice. Gives up after `bound`.
class FolderLock {
public:
    FolderLock(const QByteArray& folder, std::chrono::milliseconds bound);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool held() const { return held_; }

private:
    int fd_ = -1;
    bool held_ = false;
};

} // namespace MemoryFile

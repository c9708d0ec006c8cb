#include "core/memoryfile.h"

#include <QDateTime>

#include <array>
#include <cerrno>
#include <thread>

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace MemoryFile {

namespace {

// SQLite's own files beside a database: a journal left by a crash is replayed into whatever
// database has that name, so they go aside with it.
constexpr std::array<const char*, 3> journalSuffixes = {"-wal", "-shm", "-journal"};

bool exists(const QByteArray& path)
{
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0;
}

// rename(2) that never replaces what is at `to`.
bool renameWithoutReplacing(const QByteArray& from, const QByteArray& to)
{
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
#endif
    // A file system without the flag: the folder lock keeps other Quiveras out meanwhile.
    return !exists(to) && ::rename(from.constData(), to.constData()) == 0;
}

QByteArray asideName(const QByteArray& path)
{
    const QByteArray stem =
        path + QStringLiteral("-dañado-%1")
                   .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss")))
                   .toUtf8();
    QByteArray name = stem;
    for (int n = 2; exists(name) || exists(name + "-wal") || exists(name + "-journal"); ++n)
        name = stem + '-' + QByteArray::number(n);
    return name;
}

} // namespace

bool makeFolder(const QByteArray& folder)
{
    struct stat info {};
    if (::stat(folder.constData(), &info) == 0)
        return S_ISDIR(info.st_mode);
    const qsizetype slash = folder.lastIndexOf('/');
    if (slash > 0 && !makeFolder(folder.left(slash)))
        return false;
    return ::mkdir(folder.constData(), 0700) == 0 || errno == EEXIST;
}

Found inspect(const QByteArray& path)
{
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0)
        return errno == ENOENT ? Found::Missing : Found::Unusable;
    // A link counts for what it points at; a link to nothing is no database.
    if (S_ISLNK(info.st_mode) && ::stat(path.constData(), &info) != 0)
        return Found::Unusable;
    if (!S_ISREG(info.st_mode))
        return Found::Unusable;
    return ::access(path.constData(), R_OK | W_OK) == 0 ? Found::Usable : Found::Unusable;
}

bool createEmpty(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

void keepPrivate(const QByteArray& path)
{
    struct stat info {};
    if (::stat(path.constData(), &info) == 0 &&
        (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) && info.st_uid == ::geteuid() &&
        (info.st_mode & 077) != 0)
        ::chmod(path.constData(), info.st_mode & 0700);
}

QByteArray moveAsideForFresh(const QByteArray& path)
{
    // The fresh file first: without a place for it, the damaged one stays where it is.
    const QByteArray fresh = path + "-nuevo";
    if (inspect(fresh) == Found::Usable) {
        // Left by a start that was killed in the middle of this, and empty: ours to replace.
        struct stat info {};
        if (::stat(fresh.constData(), &info) == 0 && info.st_size == 0)
            ::unlink(fresh.constData());
    }
    if (!createEmpty(fresh))
        return {};
    const QByteArray aside = asideName(path);
    if (!renameWithoutReplacing(path, aside)) {
        ::unlink(fresh.constData());
        return {};
    }
    for (const char* suffix : journalSuffixes) {
        const QByteArray journal = path + suffix;
        if (exists(journal) && !renameWithoutReplacing(journal, aside + suffix)) {
            // A journal that stays would be replayed into the fresh database: put it all back.
            for (const char* moved : journalSuffixes) {
                if (moved == suffix)
                    break;
                renameWithoutReplacing(aside + moved, path + moved);
            }
            renameWithoutReplacing(aside, path);
            ::unlink(fresh.constData());
            return {};
        }
    }
    if (!renameWithoutReplacing(fresh, path)) {
        // Another program made one meanwhile; it is as fresh as ours.
        ::unlink(fresh.constData());
    }
    return aside;
}

FolderLock::FolderLock(const QByteArray& folder, std::chrono::milliseconds bound)
{
    fd_ = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0)
        return;
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!(held_ = ::flock(fd_, LOCK_EX | LOCK_NB) == 0)) {
        if (errno != EWOULDBLOCK && errno != EINTR)
            return;
        if (std::chrono::steady_clock::now() >= deadline)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

FolderLock::~FolderLock()
{
    if (fd_ >= 0)
        ::close(fd_); // lets the lock go
}

} // namespace MemoryFile

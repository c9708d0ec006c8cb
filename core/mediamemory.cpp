#include "core/mediamemory.h"
#include "core/localpath.h"

#include "core/memorydatabase.h"
#include "core/memoryfile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>

#include <sys/stat.h>

namespace {

// How long the end of the program waits for the last changes to reach the disk. A write takes
// milliseconds; one that waits for another Quivera's lock, about a second.
constexpr std::chrono::milliseconds finishBound{4000};

struct Identity {
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
};

std::optional<Identity> identityOf(const QByteArray& path)
{
    struct stat info {};
    if (::stat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return Identity{info.st_size,
                    std::int64_t(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

} // namespace

// What the main thread and the memory's thread share, under `mutex`.
struct MediaMemory::Channel {
    std::mutex mutex;
    std::condition_variable work;     // the memory's thread waits here for changes
    std::condition_variable progress; // the main thread waits here for them to be written
    // The changes not yet taken by the memory's thread: forgetting everything comes before
    // the files, which are the latest state of each.
    bool forgetAll = false;
    QHash<QByteArray, RememberedFile> files;
    bool prune = false;
    bool stop = false;
    bool finished = false;
    std::uint64_t submitted = 0;
    std::uint64_t written = 0;
    // Null once the memory is going: nothing is posted to it any more.
    MediaMemory* owner = nullptr;

    // Runs `call` with the memory on the main thread, unless the memory is gone by then.
    void post(std::function<void(MediaMemory&)> call)
    {
        // Under the lock: the owner cannot go meanwhile, and once it has started to go, its
        // destruction drops what was posted and not yet run.
        std::lock_guard lock(mutex);
        if (MediaMemory* memory = owner)
            QMetaObject::invokeMethod(
                memory, [memory, call = std::move(call)] { call(*memory); }, Qt::QueuedConnection);
    }
};

QString MediaMemory::defaultFolder()
{
    // The XDG base directory rules: a relative path in the variable is to be ignored.
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/quivera");
}

QByteArray MediaMemory::keyFor(const QUrl& url)
{
    // The path's bytes as the system gave them: a name that is not UTF-8 keeps its own place.
    return LocalPath::fromUrl(url);
}

MediaMemory::MediaMemory(const QString& folder, QObject* parent)
    : QObject(parent), folder_(QFile::encodeName(folder)), channel_(std::make_shared<Channel>())
{
    channel_->owner = this;
    worker_ = std::thread(&MediaMemory::run, channel_, folder_);
}

MediaMemory::~MediaMemory()
{
    std::unique_lock lock(channel_->mutex);
    channel_->owner = nullptr;
    channel_->stop = true;
    channel_->work.notify_all();
    const bool finished = channel_->progress.wait_for(lock, finishBound,
                                                      [this] { return channel_->finished; });
    lock.unlock();
    if (finished) {
        worker_.join();
    } else {
        // A disk that does not answer must not keep the program from ending.
        qWarning("Quivera's memory was still being written when the program ended");
        worker_.detach();
    }
}

QString MediaMemory::databasePath() const
{
    return QFile::decodeName(folder_ + '/' + MemoryFile::databaseName);
}

std::optional<FileMemory> MediaMemory::recall(const QByteArray& path) const
{
    const auto known = files_.constFind(path);
    if (known == files_.constEnd())
        return std::nullopt;
    const std::optional<Identity> now = identityOf(path);
    if (!now || now->size != known->size || now->modifiedNs != known->modifiedNs)
        return std::nullopt;
    return known->memory;
}

void MediaMemory::remember(const QByteArray& path, const FileMemory& memory)
{
    if (path.isEmpty())
        return;
    const bool isNew = !files_.contains(path);
    RememberedFile file = files_.value(path);
    if (const std::optional<Identity> now = identityOf(path)) {
        file.size = now->size;
        file.modifiedNs = now->modifiedNs;
    } else if (isNew) {
        return; // gone already: nothing to know it by
    }
    file.path = path;
    file.memory = memory;
    if (isNew)
        file.lastPlayedMs = QDateTime::currentMSecsSinceEpoch();
    if (!isNew && files_.value(path) == file)
        return;
    put(file, isNew);
}

void MediaMemory::markPlayed(const QByteArray& path)
{
    const std::optional<Identity> now = identityOf(path);
    if (path.isEmpty() || !now)
        return;
    const bool isNew = !files_.contains(path);
    RememberedFile file = files_.value(path);
    if (!isNew && (file.size != now->size || file.modifiedNs != now->modifiedNs))
        file.memory = {}; // another file by the same name
    file.path = path;
    file.size = now->size;
    file.modifiedNs = now->modifiedNs;
    // Strictly newer than every other, so the order of the recent files is the order of play.
    std::int64_t newest = 0;
    for (const RememberedFile& other : std::as_const(files_))
        newest = std::max(newest, other.lastPlayedMs);
    file.lastPlayedMs = std::max<std::int64_t>(QDateTime::currentMSecsSinceEpoch(), newest + 1);
    put(file, isNew);
}

void MediaMemory::forgetAll()
{
    files_.clear();
    {
        std::lock_guard lock(channel_->mutex);
        channel_->files.clear();
        channel_->forgetAll = true;
        ++channel_->submitted;
    }
    channel_->work.notify_all();
    emit recentFilesChanged();
}

QList<RememberedFile> MediaMemory::recentFiles(int count) const
{
    QList<RememberedFile> recent;
    for (const RememberedFile& file : files_) {
        if (file.lastPlayedMs > 0)
            recent.append(file);
    }
    std::sort(recent.begin(), recent.end(), [](const RememberedFile& a, const RememberedFile& b) {
        return a.lastPlayedMs > b.lastPlayedMs;
    });
    if (recent.size() > count)
        recent.resize(std::max(count, 0));
    return recent;
}

bool MediaMemory::flush(std::chrono::milliseconds bound)
{
    std::unique_lock lock(channel_->mutex);
    const std::uint64_t target = channel_->submitted;
    return channel_->progress.wait_for(lock, bound, [&] {
        return channel_->written >= target || channel_->finished;
    });
}

void MediaMemory::put(const RememberedFile& file, bool isNew)
{
    files_.insert(file.path, file);
    if (isNew && files_.size() > capacity) {
        const auto oldest = std::min_element(
            files_.begin(), files_.end(), [](const RememberedFile& a, const RememberedFile& b) {
                return a.lastPlayedMs < b.lastPlayedMs;
            });
        files_.erase(oldest);
    }
    {
        std::lock_guard lock(channel_->mutex);
        channel_->files.insert(file.path, file);
        channel_->prune = channel_->prune || isNew;
        ++channel_->submitted;
    }
    channel_->work.notify_all();
    emit recentFilesChanged();
}

void MediaMemory::takeLoaded(const QList<RememberedFile>& files, const QString& problem,
                             const QString& notice)
{
    // What this run changed before the database answered is newer than what it holds.
    for (const RememberedFile& file : files) {
        if (!files_.contains(file.path))
            files_.insert(file.path, file);
    }
    loaded_ = true;
    setProblem(problem);
    if (!problem.isEmpty())
        qWarning("%s", qPrintable(problem));
    emit loaded();
    emit recentFilesChanged();
    if (!notice.isEmpty())
        emit noticeRequested(notice);
}

void MediaMemory::takeWriteProblem(const QString& problem)
{
    setProblem(problem);
}

void MediaMemory::setProblem(const QString& problem)
{
    if (problem == problem_)
        return;
    const bool told = !problem_.isEmpty();
    problem_ = problem;
    emit problemChanged();
    if (!problem.isEmpty() && !told)
        emit noticeRequested(problem);
}

void MediaMemory::run(std::shared_ptr<Channel> channel, QByteArray folder)
{
    {
        MemoryDatabase database(folder);
        MemoryDatabase::Opening opening = database.open();
        const bool usable = opening.usable;
        QString lastProblem = opening.problem;
        channel->post([opening = std::move(opening)](MediaMemory& memory) {
            memory.takeLoaded(opening.files, opening.problem, opening.notice);
        });
        for (;;) {
            std::unique_lock lock(channel->mutex);
            channel->work.wait(lock, [&] {
                return channel->stop || channel->submitted > channel->written;
            });
            if (channel->submitted == channel->written && channel->stop)
                break;
            const bool forgetAll = std::exchange(channel->forgetAll, false);
            const QList<RememberedFile> files = channel->files.values();
            channel->files.clear();
            const bool prune = std::exchange(channel->prune, false);
            const std::uint64_t taken = channel->submitted;
            lock.unlock();

            if (usable) {
                const QString problem = database.write(forgetAll, files, prune);
                if (problem != lastProblem) {
                    lastProblem = problem;
                    channel->post(
                        [problem](MediaMemory& memory) { memory.takeWriteProblem(problem); });
                }
            }
            lock.lock();
            channel->written = taken;
            channel->progress.notify_all();
        }
    }
    std::lock_guard lock(channel->mutex);
    channel->finished = true;
    channel->progress.notify_all();
}

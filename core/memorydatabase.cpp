/*
 * Keeps the remembered files in one SQLite database, reached through a named Qt connection that
 * the object holds from open() to its destruction. open() comes first: under a folder lock it
 * creates or checks the file, moves a damaged one aside, and loads the rows. After that, write()
 * saves each batch of changes in one transaction. MediaMemory::run() makes all these calls on its
 * own thread, as Qt requires, because a connection belongs to the thread that added it. Failures
 * come back as text for the user, and an empty text means success.
 */
#include "core/memorydatabase.h"

#include "core/memoryfile.h"
#include "core/memorymessages.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <atomic>
#include <type_traits>

namespace {

// "QVMM" in the database header: a database of another program in our place is not ours.
constexpr qint64 applicationId = 0x51564d4d;
// Stored as user_version. A file with a higher number is left untouched and reported as newer, so
// raise this when older programs must no longer write the file.
constexpr int schemaVersion = 1;
// How long a statement waits for another Quivera's write. Ours take milliseconds.
constexpr int busyTimeoutMs = 1000;
// How long a start waits for another Quivera that is checking or repairing the database.
constexpr std::chrono::milliseconds folderLockBound{3000};

// SQLite's primary result codes that matter here.
constexpr int sqliteError = 1;
constexpr int sqliteBusy = 5;
constexpr int sqliteLocked = 6;
constexpr int sqliteCorrupt = 11;
constexpr int sqliteNotADatabase = 26;

// The order is a contract: load() reads these by index 0 to 13, and write() binds 14 values in the
// same order. A new column also needs a place in createSchema(), in the placeholders and in the
// update list of write().
const char* const columns =
    "path, size, modified_ns, last_played_ms, position_ms, audio_track, subtitle_track, "
    "subtitle_delay_ms, rate, audio_language, audio_title, subtitle_language, subtitle_title, "
    "subtitle_files";

// Subtitle files are paths, as bytes: one NUL between two, which no path can hold.
QVariant joinedPaths(const QList<QByteArray>& paths)
{
    // No files is stored as NULL, while two paths "a" and "b" become the three bytes a, NUL, b.
    return paths.isEmpty() ? QVariant() : QVariant(paths.join('\0'));
}

QList<QByteArray> splitPaths(const QVariant& value)
{
    QList<QByteArray> paths;
    if (!value.isNull()) {
        for (const QByteArray& path : value.toByteArray().split('\0')) {
            // Splitting an empty blob gives one empty piece, which must not come back as a path.
            if (!path.isEmpty())
                paths.append(path);
        }
    }
    return paths;
}

// SQLite's extended codes carry the primary code in their low byte: 261, a busy database during
// recovery, gives 261 & 0xff = 5, sqliteBusy. An error without a number gives -1, which equals
// none of the codes above.
int primaryCode(const QSqlError& error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok ? (code & 0xff) : -1;
}

// NULL for nothing. Whole numbers go as 64-bit: Qt's SQLite driver binds a `long` as text.
template <typename T>
QVariant nullable(const std::optional<T>& value)
{
    if (!value)
        return QVariant();
    if constexpr (std::is_integral_v<T>)
        return QVariant::fromValue(qint64(*value));
    else
        return QVariant::fromValue(*value);
}

template <typename T>
std::optional<T> optionalOf(const QVariant& value)
{
    // NULL and a stored value stay apart: a NULL subtitle track means no choice was made, while -1
    // means subtitles off.
    if (value.isNull())
        return std::nullopt;
    return value.value<T>();
}

} // namespace

MemoryDatabase::MemoryDatabase(const QByteArray& folder)
    : folder_(folder), path_(folder + '/' + MemoryFile::databaseName)
{
    // Qt's connection names are shared by the whole process, so each object takes a number of its
    // own; the first is "quivera-memory-1". The counter is atomic because objects may be made on
    // different threads.
    static std::atomic<int> serial{0};
    connectionName_ = QStringLiteral("quivera-memory-%1").arg(++serial);
}

MemoryDatabase::~MemoryDatabase()
{
    disconnect();
}

QString MemoryDatabase::where() const
{
    return QFile::decodeName(path_);
}

// May be called at any time, also when no connection was added or it is already gone.
void MemoryDatabase::disconnect()
{
    if (!QSqlDatabase::contains(connectionName_))
        return;
    {
        // The handle must be gone before removeDatabase(), which otherwise finds the connection
        // still in use; hence the inner block. The false keeps Qt from opening the file just to
        // close it.
        QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName_);
}

// Each early return leaves `usable` false, and run() then never calls write(), so a file that is
// locked, newer or unreadable is not changed by this run.
MemoryDatabase::Opening MemoryDatabase::open()
{
    Opening opening;
    if (!MemoryFile::makeFolder(folder_)) {
        opening.problem = MemoryMessages::cannotKeep(where());
        return opening;
    }
    // Held until open() returns, so that inspecting, creating, moving aside and loading are one
    // step to another instance taking the same lock.
    const MemoryFile::FolderLock lock(folder_, folderLockBound);
    if (!lock.held()) {
        opening.problem = MemoryMessages::inUse(where());
        return opening;
    }

    // The starting value serves the Unusable case, which goes straight to being moved aside.
    Check check = Check::Damaged;
    switch (MemoryFile::inspect(path_)) {
    case MemoryFile::Found::Missing:
        // The new file has no bytes yet; connectAndCheck() recognises it as empty and gives it the
        // schema. A failed creation is not Damaged, as there is nothing to move aside.
        check = MemoryFile::createEmpty(path_) ? connectAndCheck() : Check::Failed;
        break;
    case MemoryFile::Found::Usable:
        check = connectAndCheck();
        break;
    case MemoryFile::Found::Unusable:
        break; // never opened: a FIFO would block, a folder is no database
    }

    if (check == Check::Damaged) {
        // SQLite must let go of the file before it is renamed, or the connection would go on using
        // the old one under its new name.
        disconnect();
        const QByteArray aside = MemoryFile::moveAsideForFresh(path_);
        if (aside.isEmpty()) {
            opening.problem = MemoryMessages::cannotKeep(where());
            return opening;
        }
        qWarning("Quivera's memory %s was damaged; it is kept as %s", path_.constData(),
                 aside.constData());
        opening.notice = MemoryMessages::movedAside(QFile::decodeName(aside));
        // Checked only once more: if the fresh file is found damaged too, the switch below reports
        // a problem instead of moving files again.
        check = connectAndCheck();
    }

    switch (check) {
    case Check::Ready:
        // Ours: the user's alone, whatever mode it was given.
        MemoryFile::keepPrivate(folder_);
        MemoryFile::keepPrivate(path_);
        break;
    case Check::Newer:
        opening.problem = MemoryMessages::newerVersion(where());
        return opening;
    case Check::Locked:
        opening.problem = MemoryMessages::inUse(where());
        return opening;
    case Check::Damaged:
    case Check::Failed:
        opening.problem = MemoryMessages::cannotKeep(where());
        return opening;
    }
    if (!load(opening.files)) {
        opening.problem = MemoryMessages::cannotKeep(where());
        // Rows read before the error are dropped, so the caller gets the whole list or none of it.
        opening.files.clear();
        return opening;
    }
    opening.usable = true;
    return opening;
}

// Goes from cheap to costly checks and stops at the first that decides. Only Damaged leads open()
// to move the file aside, so trouble that may pass, such as a lock, must not be reported as that.
MemoryDatabase::Check MemoryDatabase::connectAndCheck()
{
    disconnect();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
    if (!db.isValid())
        return Check::Failed; // Qt's SQLite driver is not installed
    db.setDatabaseName(QFile::decodeName(path_));
    // Connection options count only when set before open().
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs));
    if (!db.open())
        return Check::Failed;

    QSqlQuery query(db);
    const auto classify = [](const QSqlError& error) {
        const int code = primaryCode(error);
        if (code == sqliteBusy || code == sqliteLocked)
            return Check::Locked;
        if (code == sqliteCorrupt || code == sqliteNotADatabase)
            return Check::Damaged;
        qWarning("Quivera cannot use its memory: %s", qPrintable(error.text()));
        return Check::Failed;
    };
    const auto failed = [&] { return classify(query.lastError()); };
    // The first value of the first row; the statement is done with before the next one (one
    // still open would keep a transaction from committing).
    QVariant value;
    // False also when a statement succeeds without a row. There is no error code then, so
    // classify() answers Failed.
    const auto readOne = [&query, &value](const QString& sql) {
        if (!query.exec(sql) || !query.next())
            return false;
        value = query.value(0);
        query.finish();
        return true;
    };
    // The first read of the file: garbage shows here as "not a database".
    if (!readOne(QStringLiteral("PRAGMA application_id")))
        return failed();
    const qint64 id = value.toLongLong();
    if (!readOne(QStringLiteral("PRAGMA user_version")))
        return failed();
    const int version = value.toInt();
    if (!readOne(QStringLiteral("SELECT count(*) FROM sqlite_master")))
        return failed();
    const bool empty = value.toInt() == 0;

    // Both are needed: a file with id 0 that already has tables belongs to someone else and falls
    // through to the id check below.
    if (id == 0 && empty) {
        // New: an empty file is an empty database.
        if (!readOne(QStringLiteral("PRAGMA journal_mode=WAL")))
            return failed();
        const QSqlError error = createSchema();
        return error.type() == QSqlError::NoError ? Check::Ready : classify(error);
    }
    if (id != applicationId)
        return Check::Damaged; // another program's database, or not one at all
    // Comes before the column check, so that a later layout is not taken for damage. With
    // schemaVersion 1, a file of version 2 stops here.
    if (version > schemaVersion)
        return Check::Newer;
    if (!readOne(QStringLiteral("PRAGMA quick_check")))
        return failed();
    // quick_check reports what it finds as rows of text, not as an error, so a statement that ran
    // well still needs its answer read.
    if (value.toString() != QLatin1String("ok"))
        return Check::Damaged;
    // Every column this version reads; a missing one is SQLite's plain error.
    if (!query.exec(QStringLiteral("SELECT %1 FROM files LIMIT 0").arg(QLatin1String(columns))))
        return primaryCode(query.lastError()) == sqliteError ? Check::Damaged : failed();
    // The journal mode cannot change while another statement is still open on the connection.
    query.finish();
    if (!readOne(QStringLiteral("PRAGMA journal_mode=WAL")))
        return failed();
    useConnectionSettings(query);
    return Check::Ready;
}

// These settings belong to the connection and are not stored in the file, so both ways to Ready
// apply them. They must come after COMMIT: SQLite refuses to change `synchronous` inside a
// transaction.
void MemoryDatabase::useConnectionSettings(QSqlQuery& query)
{
    // Write-ahead log: a commit needs no sync of its own, a crash loses at most the last one.
    query.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    // Forgotten files leave no trace in the file's free pages.
    query.exec(QStringLiteral("PRAGMA secure_delete=ON"));
    query.finish();
}

QSqlError MemoryDatabase::createSchema()
{
    QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
    QSqlQuery query(db);
    // The table, the index and both header numbers are committed together. A crash midway leaves
    // an empty database that the next start sets up again, never a table without our id, which
    // would be judged damaged.
    const QStringList statements{
        QStringLiteral("BEGIN IMMEDIATE"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS files ("
                       " path BLOB PRIMARY KEY NOT NULL,"
                       " size INTEGER NOT NULL,"
                       " modified_ns INTEGER NOT NULL,"
                       " last_played_ms INTEGER NOT NULL,"
                       " position_ms INTEGER,"
                       " audio_track INTEGER,"
                       " subtitle_track INTEGER,"
                       " subtitle_delay_ms INTEGER,"
                       " rate REAL,"
                       " audio_language TEXT,"
                       " audio_title TEXT,"
                       " subtitle_language TEXT,"
                       " subtitle_title TEXT,"
                       " subtitle_files BLOB"
                       ") WITHOUT ROWID"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS files_by_last_played ON files(last_played_ms)"),
        QStringLiteral("PRAGMA application_id=%1").arg(applicationId),
        QStringLiteral("PRAGMA user_version=%1").arg(schemaVersion),
        QStringLiteral("COMMIT"),
    };
    for (const QString& statement : statements) {
        if (!query.exec(statement)) {
            const QSqlError error = query.lastError();
            // Runs on a query of its own, after the error was copied. If BEGIN itself failed,
            // there is nothing to roll back and this has no effect.
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            return error;
        }
    }
    useConnectionSettings(query);
    return {};
}

bool MemoryDatabase::load(QList<RememberedFile>& files)
{
    QSqlQuery query(QSqlDatabase::database(connectionName_, false));
    // Rows are read once, in order, so Qt need not cache them; this must be set before exec().
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT %1 FROM files ORDER BY last_played_ms DESC LIMIT %2")
                        .arg(QLatin1String(columns))
                        .arg(MediaMemory::capacity)))
        return false;
    while (query.next()) {
        RememberedFile file;
        file.path = query.value(0).toByteArray();
        file.size = query.value(1).toLongLong();
        file.modifiedNs = query.value(2).toLongLong();
        file.lastPlayedMs = query.value(3).toLongLong();
        file.memory.positionMs = optionalOf<qint64>(query.value(4));
        file.memory.audioTrack = optionalOf<int>(query.value(5));
        file.memory.subtitleTrack = optionalOf<int>(query.value(6));
        file.memory.subtitleDelayMs = optionalOf<qint64>(query.value(7));
        file.memory.rate = optionalOf<double>(query.value(8));
        file.memory.audioLanguage = query.value(9).toString();
        file.memory.audioTitle = query.value(10).toString();
        file.memory.subtitleLanguage = query.value(11).toString();
        file.memory.subtitleTitle = query.value(12).toString();
        file.memory.subtitleFiles = splitPaths(query.value(13));
        if (!file.path.isEmpty())
            files.append(file);
    }
    // next() answers false both after the last row and on an error; only the error tells a
    // complete list from a broken one.
    return query.lastError().type() == QSqlError::NoError;
}

// Saves one batch entirely or not at all. The order matters: forgetting first keeps the files
// remembered since, and pruning last counts the new rows.
QString MemoryDatabase::write(bool forgetAll, const QList<RememberedFile>& files, bool prune)
{
    QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
    QSqlQuery query(db);
    // The error is read before ROLLBACK, which uses another query so as not to replace it.
    const auto fail = [&] {
        const bool locked = primaryCode(query.lastError()) == sqliteBusy ||
                            primaryCode(query.lastError()) == sqliteLocked;
        qWarning("Quivera cannot write its memory %s: %s", path_.constData(),
                 qPrintable(query.lastError().text()));
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        return locked ? MemoryMessages::inUse(where()) : MemoryMessages::cannotWrite(where());
    };
    // Takes the write lock at once, so a wait for another writer happens here, up to
    // busyTimeoutMs, and not halfway through the batch.
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return fail();
    if (forgetAll && !query.exec(QStringLiteral("DELETE FROM files")))
        return fail();
    if (!files.isEmpty()) {
        query.prepare(QStringLiteral(
            "INSERT INTO files (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT(path) DO "
            "UPDATE SET size = excluded.size, modified_ns = excluded.modified_ns, "
            "last_played_ms = excluded.last_played_ms, position_ms = excluded.position_ms, "
            "audio_track = excluded.audio_track, subtitle_track = excluded.subtitle_track, "
            "subtitle_delay_ms = excluded.subtitle_delay_ms, rate = excluded.rate, "
            "audio_language = excluded.audio_language, audio_title = excluded.audio_title, "
            "subtitle_language = excluded.subtitle_language, "
            "subtitle_title = excluded.subtitle_title, subtitle_files = excluded.subtitle_files")
                          .arg(QLatin1String(columns)));
        // The statement is prepared once; each exec() starts the positions over, so every file
        // must bind all 14 values in the order of `columns`.
        for (const RememberedFile& file : files) {
            query.addBindValue(file.path);
            query.addBindValue(qint64(file.size));
            query.addBindValue(qint64(file.modifiedNs));
            query.addBindValue(qint64(file.lastPlayedMs));
            query.addBindValue(nullable(file.memory.positionMs));
            query.addBindValue(nullable(file.memory.audioTrack));
            query.addBindValue(nullable(file.memory.subtitleTrack));
            query.addBindValue(nullable(file.memory.subtitleDelayMs));
            query.addBindValue(nullable(file.memory.rate));
            query.addBindValue(file.memory.audioLanguage);
            query.addBindValue(file.memory.audioTitle);
            query.addBindValue(file.memory.subtitleLanguage);
            query.addBindValue(file.memory.subtitleTitle);
            query.addBindValue(joinedPaths(file.memory.subtitleFiles));
            if (!query.exec())
                return fail();
        }
    }
    // Repeats in the database what put() did in its own table: with 1,001 rows, the one played
    // longest ago goes.
    if (prune && !query.exec(QStringLiteral("DELETE FROM files WHERE path NOT IN (SELECT path "
                                            "FROM files ORDER BY last_played_ms DESC LIMIT %1)")
                                 .arg(MediaMemory::capacity)))
        return fail();
    if (!query.exec(QStringLiteral("COMMIT")))
        return fail();
    // What was forgotten leaves the write-ahead log too.
    if (forgetAll)
        query.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    // After an earlier failure, this empty text differs from the last problem in run(), which then
    // clears the message shown to the user.
    return {};
}

#pragma once

#include "core/mediamemory.h"

#include <QByteArray>
#include <QList>
#include <QSqlError>
#include <QString>

class QSqlQuery;

// The player's memory on disk: one SQLite database through Qt SQL, in write-ahead-log mode so
// that a crash leaves no partial file and two Quiveras of the same user can use it at once.
// Made, used and dropped on the memory's own thread: a Qt SQL connection belongs to the
// thread that opened it.
class MemoryDatabase {
public:
    explicit MemoryDatabase(const QByteArray& folder);
    ~MemoryDatabase();
    MemoryDatabase(const MemoryDatabase&) = delete;
    MemoryDatabase& operator=(const MemoryDatabase&) = delete;

    QByteArray path() const { return path_; }

    struct Opening {
        bool usable = false;
        QList<RememberedFile> files; // newest first
        // Why it cannot be used (see MemoryMessages), or what was done to be able to.
        QString problem;
        QString notice;
    };
    // Opens the database, making it when missing. A damaged one (not a database, not ours,
    // failing SQLite's check, or no regular file) is moved aside when a fresh one can be made;
    // one that is locked, of a newer Quivera or in a place that cannot be written is left
    // as it is, and the memory is not kept this run.
    Opening open();

    // Writes in one transaction: everything forgotten first when `forgetAll`, then `files`, then
    // all but the newest MediaMemory::capacity dropped when `prune`. Answers the problem in the
    // user's words; empty when it is written.
    QString write(bool forgetAll, const QList<RememberedFile>& files, bool prune);

private:
    enum class Check { Ready, Damaged, Newer, Locked, Failed };
    Check connectAndCheck();
    QSqlError createSchema();
    static void useConnectionSettings(QSqlQuery& query);
    bool load(QList<RememberedFile>& files);
    void disconnect();
    QString where() const;

    QByteArray folder_;
    QByteArray path_;
    QString connectionName_;
};

// The memory itself: the newest 1,000 files, another file under a known name, and two
// memories (two programs) writing one database at once.

#include "core/localpath.h"
#include "core/mediamemory.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Writes the name itself as the content, so "5.mp4" holds five bytes; a file that already exists
// is left as it is. The path comes back as the encoded bytes that the memory takes as its key, not
// as a QString.
QByteArray makeFile(const QTemporaryDir& dir, const QString& name)
{
    QFile file(dir.filePath(name));
    if (!file.exists()) {
        file.open(QIODevice::WriteOnly);
        file.write(name.toUtf8());
    }
    return QFile::encodeName(file.fileName());
}

// The database as another program would read it: its rows, and SQLite's own check.
struct OnDisk {
    // Stays -1 when the database does not open or the count fails, so a failed read cannot pass
    // for an empty table.
    int rows = -1;
    QString check;
};
OnDisk readDatabase(const QString& folder)
{
    OnDisk disk;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "reader");
        db.setDatabaseName(folder + QStringLiteral("/quivera.db"));
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec("SELECT count(*) FROM files") && query.next())
                disk.rows = query.value(0).toInt();
            // SQLite answers with the single row "ok" when it finds nothing wrong; otherwise the
            // first problem it reports ends up in check.
            if (query.exec("PRAGMA integrity_check") && query.next())
                disk.check = query.value(0).toString();
        }
        db.close();
    }
    // Qt wants no QSqlDatabase or QSqlQuery left on a connection when it is removed, hence the
    // inner scope above. Removing it also frees the name "reader" for the next call.
    QSqlDatabase::removeDatabase("reader");
    return disk;
}

} // namespace

// Qt Test runs each private slot as a test. Each one makes its own temporary state folder, so no
// database carries over from one to the next.
class TestMediaMemory : public QObject {
    Q_OBJECT
private slots:
    void keepsTheNewestThousand();
    void anotherFileUnderAKnownName();
    void twoMemoriesWriteAtOnce();
    void namesThatAreNotText();
};

void TestMediaMemory::keepsTheNewestThousand()
{
    QTemporaryDir files;
    QTemporaryDir state;
    QList<QByteArray> paths;
    {
        // The scope ends the memory's life before the database is read below. There is no flush
        // here, so the row count relies on destruction having finished the writes.
        MediaMemory memory(state.path());
        QTRY_VERIFY(memory.isLoaded());
        for (int i = 0; i < MediaMemory::capacity + 5; ++i) {
            paths << makeFile(files, QStringLiteral("%1.mp4").arg(i));
            memory.markPlayed(paths.last());
            // Each file gets its own position, so a mix-up between two files would show in the
            // value recalled.
            memory.remember(paths.last(), FileMemory{.positionMs = 60'000 + i});
        }
        // Asking for 5000 is more than the capacity, so it is the memory's own limit that cuts the
        // list and not the request.
        QCOMPARE(memory.recentFiles(5000).size(), MediaMemory::capacity);
        QCOMPARE(memory.recall(paths.first()), std::nullopt);
    }
    QCOMPARE(readDatabase(state.path()).rows, MediaMemory::capacity);
    MediaMemory next(state.path());
    QTRY_VERIFY(next.isLoaded());
    const QList<RememberedFile> recent = next.recentFiles(5000);
    QCOMPARE(recent.size(), MediaMemory::capacity);
    QCOMPARE(recent.first().path, paths.last());
    // The list runs from newest to oldest. Of capacity + 5 files the first five, 0 to 4, are
    // pushed out, which makes 5 the oldest one kept.
    QCOMPARE(recent.last().path, paths.at(5));
    QCOMPARE(next.recall(paths.at(4)), std::nullopt);
    QCOMPARE(next.recall(paths.last())->positionMs.value_or(0), 60'000 + MediaMemory::capacity + 4);
}

void TestMediaMemory::anotherFileUnderAKnownName()
{
    QTemporaryDir files;
    QTemporaryDir state;
    const QByteArray path = makeFile(files, QStringLiteral("película.mkv"));
    MediaMemory memory(state.path());
    QTRY_VERIFY(memory.isLoaded());
    memory.markPlayed(path);
    memory.remember(path, FileMemory{.positionMs = 100'000, .subtitleTrack = -1});
    QCOMPARE(memory.recall(path)->subtitleTrack, -1);

    QFile file(QFile::decodeName(path));
    // ReadWrite without Truncate keeps the content and size, so the modification time is the only
    // thing that tells the new file from the old. setFileTime also needs the file to be open.
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addDays(1),
                             QFileDevice::FileModificationTime));
    file.close();
    // The same memory object must notice the change by itself: nothing is reloaded between
    // changing the time and asking.
    QCOMPARE(memory.recall(path), std::nullopt);
    // Played again, it starts afresh: nothing of the old file's choices is left.
    memory.markPlayed(path);
    // An empty FileMemory is not the same as nullopt: the file is known again, with no choice
    // stored yet.
    QCOMPARE(memory.recall(path), FileMemory{});
    // The new entry takes the place of the old one under the same path, so the list does not grow
    // to two.
    QCOMPARE(memory.recentFiles(15).size(), 1);
}

// Two Quiveras of one user: each has its own connection on its own thread, both write at once.
void TestMediaMemory::twoMemoriesWriteAtOnce()
{
    QTemporaryDir files;
    QTemporaryDir state;
    QList<QByteArray> a;
    QList<QByteArray> b;
    // The two sets of names do not overlap, so 200 + 200 files must give exactly 400 rows; fewer
    // would mean that one memory lost or overwrote the other's.
    for (int i = 0; i < 200; ++i) {
        a << makeFile(files, QStringLiteral("a%1.mkv").arg(i));
        b << makeFile(files, QStringLiteral("b%1.mkv").arg(i));
    }
    {
        MediaMemory first(state.path());
        MediaMemory second(state.path());
        QTRY_VERIFY(first.isLoaded() && second.isLoaded());
        // Every round writes the same 400 files again with a larger position, so only the last
        // round's values may remain: 5 * 100'000 + i in one set and 5 * 200'000 + i in the other.
        for (int round = 1; round <= 5; ++round) {
            for (int i = 0; i < 200; ++i) {
                first.markPlayed(a.at(i));
                first.remember(a.at(i), FileMemory{.positionMs = round * 100'000 + i});
                second.markPlayed(b.at(i));
                second.remember(b.at(i), FileMemory{.positionMs = round * 200'000 + i});
            }
            QCoreApplication::processEvents();
        }
        // The problems are read only after both flushes, so that a write which failed late is
        // still noticed.
        QVERIFY(first.flush(std::chrono::seconds(30)));
        QVERIFY(second.flush(std::chrono::seconds(30)));
        QVERIFY2(first.problem().isEmpty(), qPrintable(first.problem()));
        QVERIFY2(second.problem().isEmpty(), qPrintable(second.problem()));
    }
    const OnDisk disk = readDatabase(state.path());
    QCOMPARE(disk.check, QStringLiteral("ok"));
    QCOMPARE(disk.rows, 400);
    MediaMemory next(state.path());
    QTRY_VERIFY(next.isLoaded());
    for (int i = 0; i < 200; ++i) {
        QCOMPARE(next.recall(a.at(i))->positionMs.value_or(0), 500'000 + i);
        QCOMPARE(next.recall(b.at(i))->positionMs.value_or(0), 1'000'000 + i);
    }
}

// A QCoreApplication is enough, as nothing here opens a window. The last test can be defined below
// this line because the class has already declared it.
QTEST_GUILESS_MAIN(TestMediaMemory)
#include "tst_mediamemory.moc"

// Two names that read alike once their stray bytes become U+FFFD are two files, each with its
// own place, found again by the URL the rest of the program carries.
void TestMediaMemory::namesThatAreNotText()
{
    QTemporaryDir files;
    QTemporaryDir state;
    const QByteArray folder = QFile::encodeName(files.path());
    // The bytes F3 and F4 each start a longer UTF-8 sequence, but the "n" after them does not
    // continue it, so neither name is valid text.
    const QByteArray first = folder + "/canci\xf3n.mp3";
    const QByteArray second = folder + "/canci\xf4n.mp3";
    for (const QByteArray& path : {first, second}) {
        // The POSIX call takes the bytes as they are; makeFile goes through a QString, which could
        // not carry them.
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT, 0600);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, path.constData(), path.size()), path.size());
        ::close(fd);
    }
    const QUrl firstUrl = LocalPath::toUrl(first);
    const QUrl secondUrl = LocalPath::toUrl(second);
    // The way from bytes to URL and back to the key must lose nothing, or both files would end up
    // under one key.
    QCOMPARE(MediaMemory::keyFor(firstUrl), first);
    QCOMPARE(MediaMemory::keyFor(secondUrl), second);
    {
        MediaMemory memory(state.path());
        QTRY_VERIFY(memory.isLoaded());
        memory.markPlayed(first);
        memory.remember(first, FileMemory{.positionMs = 100'000});
        memory.markPlayed(second);
        memory.remember(second, FileMemory{.positionMs = 200'000});
    }
    MediaMemory next(state.path());
    QTRY_VERIFY(next.isLoaded());
    QCOMPARE(next.recall(MediaMemory::keyFor(firstUrl))->positionMs, 100'000);
    QCOMPARE(next.recall(MediaMemory::keyFor(secondUrl))->positionMs, 200'000);
    const QList<RememberedFile> recent = next.recentFiles(15);
    QCOMPARE(recent.size(), 2);
    // The second file was marked as played last, so it comes first in the list.
    QCOMPARE(LocalPath::toUrl(recent.first().path), secondUrl);
    // QTemporaryDir cannot name these files to remove them.
    ::unlink(first.constData());
    ::unlink(second.constData());
}

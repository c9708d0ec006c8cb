// The player's memory as users' machines may have it: missing, garbage, cut short, another
// program's, a newer Quivera's, not a file at all, unreadable, locked, in a folder that cannot
// be written, on a disk that refuses writes. The memory always answers (the player never
// waits on it), says once what it could not do, never deletes or overwrites what it found, and
// moves a damaged database aside only when a fresh one can be made.

#include "core/mediamemory.h"
#include "support/unprivileged.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Each value names one state that prepare() builds on disk before a MediaMemory opens its folder.
// The table carries the value as an int, and the test casts it back with Setup(setup), both to
// build the state and to pick out the few cases that need their own handling, such as the size
// limit or the held lock.
enum class Setup {
    NoFolder,
    EmptyFile,
    Healthy,
    Garbage,
    CutShort,
    DamagedPages,
    AnotherProgramsDatabase,
    NewerQuivera,
    Folder,
    Fifo,
    Socket,
    LinkToNothing,
    LinkToHealthy,
    Unreadable,
    GarbageInReadOnlyFolder,
    FolderIsAFile,
    LockedByAnotherProgram,
    DiskRefusesWrites,
};

// What lies at a path, to compare before and after: a file's bytes, or its kind.
QByteArray snapshot(const QString& path)
{
    struct stat info {};
    const QByteArray name = QFile::encodeName(path);
    // lstat looks at a link itself, not at its target, so a link moved aside still compares equal
    // to the link that was there. The kind is settled before any open, because opening a FIFO for
    // reading would wait for a writer.
    if (::lstat(name.constData(), &info) != 0)
        return "missing";
    if (S_ISLNK(info.st_mode))
        return "link to " + QFile::symLinkTarget(path).toUtf8();
    if (S_ISDIR(info.st_mode))
        return "folder";
    if (S_ISFIFO(info.st_mode))
        return "fifo";
    if (S_ISSOCK(info.st_mode))
        return "socket";
    QFile file(path);
    // With no right to read, the size stands for the contents. A file of mode 0 moved aside
    // therefore matches only if it is still unreadable and just as long.
    if (!file.open(QIODevice::ReadOnly))
        return "unreadable file of " + QByteArray::number(qint64(info.st_size)) + " bytes";
    return file.readAll();
}

bool setMode(const QString& path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// A healthy memory holding one file at 100 s.
void makeHealthy(const QString& folder, const QByteArray& media)
{
    // QTRY_VERIFY runs the event loop until loading is done. A failure in here only returns from
    // this helper, so the test asks QTest::currentTestFailed() after prepare().
    MediaMemory memory(folder);
    QTRY_VERIFY(memory.isLoaded());
    memory.markPlayed(media);
    memory.remember(media, FileMemory{.positionMs = 100'000});
    QVERIFY(memory.flush(std::chrono::seconds(10)));
}

} // namespace

// Qt Test calls init() and cleanup() around every row of the table, so each row gets its own
// sandbox and no state leaks into the next.
class TestDamagedMemory : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void alwaysAnswersAndNeverMakesItWorse_data();
    void alwaysAnswersAndNeverMakesItWorse();

private:
    void prepare(Setup setup);

    std::unique_ptr<QTemporaryDir> sandbox_;
    QString folder_;   // the memory's folder
    QString database_; // its database
    QByteArray media_; // a file it remembers
    // Another program's hold on the database, in the locked case.
    QString lockConnection_;
};

void TestDamagedMemory::init()
{
    sandbox_ = std::make_unique<QTemporaryDir>();
    // Only the path is set here. prepare() makes the folder, because some cases need it absent or
    // replaced by a file.
    folder_ = sandbox_->filePath(QStringLiteral("state/quivera"));
    database_ = folder_ + QStringLiteral("/quivera.db");
    // The accent makes the name more than ASCII, so the key in media_ is the encoded bytes of the
    // path, the form in which the memory is asked for it.
    const QString media = sandbox_->filePath(QStringLiteral("película.mkv"));
    QFile file(media);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    media_ = QFile::encodeName(media);
}

void TestDamagedMemory::cleanup()
{
    // Only a row that failed half way still holds the lock here, because the test body releases it
    // and clears the name itself. The connection is closed before the sandbox goes, since its
    // database lies inside.
    if (!lockConnection_.isEmpty()) {
        QSqlDatabase::database(lockConnection_).close();
        QSqlDatabase::removeDatabase(lockConnection_);
        lockConnection_.clear();
    }
    // A folder of mode 0500 would not let its entries be deleted, so the modes come back before
    // the sandbox is removed. The results are ignored because either path may not exist.
    setMode(folder_, 0700);
    setMode(database_, 0600);
    sandbox_.reset();
}

// Works in two steps: the switch lays down the basic state, then the blocks after it alter a
// healthy database for the cases that need one. The failing checks return from here only, not from
// the test.
void TestDamagedMemory::prepare(Setup setup)
{
    QVERIFY(QDir().mkpath(folder_));
    QFile file(database_);
    // Writes through the shared file object, so the bytes go wherever its name points at that
    // moment; the last case redirects it to the folder's path. With no bytes it still creates the
    // file, which is the empty case.
    const auto write = [&](const QByteArray& bytes) {
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
    };
    switch (setup) {
    case Setup::NoFolder:
        // rmpath removes quivera and then its parent state as well, since both are empty.
        QVERIFY(QDir(sandbox_->path()).rmpath(QStringLiteral("state/quivera")));
        break;
    case Setup::EmptyFile:
        write({});
        break;
    // These all start from a real database written by MediaMemory, closed again before anything
    // below touches it.
    case Setup::Healthy:
    case Setup::NewerQuivera:
    case Setup::CutShort:
    case Setup::DamagedPages:
    case Setup::LockedByAnotherProgram:
    case Setup::DiskRefusesWrites:
        makeHealthy(folder_, media_);
        break;
    case Setup::Garbage: {
        QByteArray bytes(8192, '\0');
        // A fixed formula gives the same garbage on every run: the first bytes are 0, 138 (7919 %
        // 251) and 25 (15838 % 251), so the file does not begin with SQLite's header text.
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char((i * 7919) % 251);
        write(bytes);
        break;
    }
    // A sound SQLite file with a table the memory does not know. It opens without error, so only
    // its contents show that it belongs to someone else.
    case Setup::AnotherProgramsDatabase: {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "other");
        db.setDatabaseName(database_);
        QVERIFY(db.open());
        QVERIFY(QSqlQuery(db).exec("CREATE TABLE recetas (nombre TEXT)"));
        QVERIFY(QSqlQuery(db).exec("INSERT INTO recetas VALUES ('tortilla')"));
        db.close();
        // The handle has to let go of the connection before removeDatabase(), which otherwise
        // warns that it is still in use.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("other");
        break;
    }
    case Setup::Folder:
        QVERIFY(QDir().mkpath(database_));
        break;
    case Setup::Fifo:
        QVERIFY(::mkfifo(QFile::encodeName(database_).constData(), 0600) == 0);
        break;
    case Setup::Socket: {
        QLocalServer server;
        server.setSocketOptions(QLocalServer::UserAccessOption);
        // The server removes its socket when it closes: keep it by listening in a child.
        QVERIFY(server.listen(database_));
        // A second hard link keeps the socket alive under another name while close() removes the
        // first; the rename then puts it back at the database's path. What remains is a socket
        // file nobody listens on.
        const QByteArray kept = QFile::encodeName(database_ + QStringLiteral(".keep"));
        QVERIFY(::link(QFile::encodeName(database_).constData(), kept.constData()) == 0);
        server.close();
        QVERIFY(::rename(kept.constData(), QFile::encodeName(database_).constData()) == 0);
        break;
    }
    case Setup::LinkToNothing:
        // The link itself is what gets in the way: its target does not exist, and moving it aside
        // must keep it a link.
        QVERIFY(QFile::link(folder_ + QStringLiteral("/nowhere.db"), database_));
        break;
    case Setup::LinkToHealthy: {
        const QString elsewhere = sandbox_->filePath(QStringLiteral("dotfiles"));
        makeHealthy(elsewhere, media_);
        QVERIFY(QFile::link(elsewhere + QStringLiteral("/quivera.db"), database_));
        break;
    }
    case Setup::Unreadable:
        // The contents are good but mode 0 hides them from their owner. Renaming needs rights on
        // the folder only, so the file can still be moved aside.
        makeHealthy(folder_, media_);
        QVERIFY(setMode(database_, 0));
        break;
    case Setup::GarbageInReadOnlyFolder:
        write(QByteArray(4096, 'g'));
        // Mode 0500 lets entries be reached but neither created nor renamed, so there is no way to
        // move the garbage or to make a fresh database. It is set after the write, which needs the
        // folder writable.
        QVERIFY(setMode(folder_, 0500));
        break;
    case Setup::FolderIsAFile:
        QVERIFY(QDir(sandbox_->path()).rmpath(QStringLiteral("state/quivera")));
        // rmpath took state away too, so it is made again before a plain file is put where the
        // folder belongs.
        QVERIFY(QDir().mkpath(sandbox_->filePath(QStringLiteral("state"))));
        file.setFileName(folder_);
        write("no soy una carpeta");
        break;
    }

    if (setup == Setup::NewerQuivera) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "newer");
        db.setDatabaseName(database_);
        QVERIFY(db.open());
        // user_version is a number SQLite keeps in the file for the application's own use.
        // Everything else stays healthy, so this number alone marks the database as newer.
        QVERIFY(QSqlQuery(db).exec("PRAGMA user_version=99"));
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("newer");
    }
    if (setup == Setup::CutShort || setup == Setup::DamagedPages) {
        QFile database(database_);
        QVERIFY(database.open(QIODevice::ReadWrite));
        const qint64 size = database.size();
        // At least three pages of 4096 bytes leave something to lose after the first. With 12288
        // bytes, cutting keeps 12288 / 2 + 100 = 6244, which ends inside the second page, while
        // overwriting spoils the last 8192.
        QVERIFY(size >= 3 * 4096);
        if (setup == Setup::CutShort) {
            QVERIFY(database.resize(size / 2 + 100));
        } else {
            // The header stays; every page after the first is overwritten.
            database.seek(4096);
            database.write(QByteArray(int(size - 4096), '\xA5'));
        }
    }
    if (setup == Setup::LockedByAnotherProgram) {
        // Another program holding the database for itself: exclusive locking mode, a write.
        lockConnection_ = QStringLiteral("holder");
        // The connection outlives this function because Qt keeps it under its name; the
        // transaction is left open on purpose, so the lock lasts until the connection is closed.
        // The DELETE matches no row and changes nothing.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), lockConnection_);
        db.setDatabaseName(database_);
        QVERIFY(db.open());
        QSqlQuery hold(db);
        QVERIFY(hold.exec("PRAGMA locking_mode=EXCLUSIVE"));
        QVERIFY(hold.exec("BEGIN EXCLUSIVE"));
        QVERIFY(hold.exec("DELETE FROM files WHERE 0"));
    }
}

void TestDamagedMemory::alwaysAnswersAndNeverMakesItWorse_data()
{
    QTest::addColumn<int>("setup");
    QTest::addColumn<bool>("usable");     // changes are kept for the next run
    QTest::addColumn<bool>("movedAside"); // what was there is kept beside, a fresh one made
    QTest::addColumn<bool>("resumes");    // the place kept before the damage is known
    QTest::addColumn<bool>("problem");    // the user is told it is not kept
    QTest::addColumn<bool>("needsPermissions");

    // In the rows below a problem is expected exactly where the memory is not usable, and moving
    // aside goes only with usable rows. needsPermissions marks the cases built with chmod, which
    // show nothing to a user whom modes do not bind.
    const auto row = [](const char* name, Setup setup, bool usable, bool movedAside,
                        bool resumes, bool problem, bool needsPermissions = false) {
        QTest::newRow(name) << int(setup) << usable << movedAside << resumes << problem
                            << needsPermissions;
    };
    // Nothing of value lies here or in the empty file, so a database is made without a notice and
    // without a copy kept beside.
    row("no folder yet", Setup::NoFolder, true, false, false, false);
    row("an empty file", Setup::EmptyFile, true, false, false, false);
    row("healthy", Setup::Healthy, true, false, true, false);
    row("garbage", Setup::Garbage, true, true, false, false);
    row("cut short", Setup::CutShort, true, true, false, false);
    row("damaged pages", Setup::DamagedPages, true, true, false, false);
    row("another program's database", Setup::AnotherProgramsDatabase, true, true, false, false);
    row("a newer Quivera's", Setup::NewerQuivera, false, false, false, true);
    row("a folder", Setup::Folder, true, true, false, false);
    row("a FIFO", Setup::Fifo, true, true, false, false);
    row("a socket", Setup::Socket, true, true, false, false);
    row("a link to nothing", Setup::LinkToNothing, true, true, false, false);
    row("a link to a healthy one", Setup::LinkToHealthy, true, false, true, false);
    row("unreadable", Setup::Unreadable, true, true, false, false, true);
    row("garbage in a read-only folder", Setup::GarbageInReadOnlyFolder, false, false, false,
        true, true);
    row("the folder is a file", Setup::FolderIsAFile, false, false, false, true);
    // This row and the next do not resume in this run although a good place is on disk. The end of
    // the test checks that the next run finds it.
    row("locked by another program", Setup::LockedByAnotherProgram, false, false, false, true);
    row("the disk refuses writes", Setup::DiskRefusesWrites, false, false, false, true);
}

void TestDamagedMemory::alwaysAnswersAndNeverMakesItWorse()
{
    QFETCH(int, setup);
    QFETCH(bool, usable);
    QFETCH(bool, movedAside);
    QFETCH(bool, resumes);
    QFETCH(bool, problem);
    QFETCH(bool, needsPermissions);

    prepare(Setup(setup));
    // A failed check inside prepare() returned only from there; going on would test a state that
    // was not fully built.
    if (QTest::currentTestFailed())
        return;
    // Made after prepare() and kept until the end of the test, so the snapshots before and after
    // are taken with the same rights.
    Unprivileged unprivileged(sandbox_->path());
    if (needsPermissions && !unprivileged.permissionsApply())
        QSKIP("file modes do not hold for this user");
    // With a plain file where the folder belongs, no path can exist beneath it, so what must be
    // preserved is that file.
    const QString inPlace = Setup(setup) == Setup::FolderIsAFile ? folder_ : database_;
    const QByteArray before = snapshot(inPlace);

    // A file size limit stands in for a full disk: writes fail with EFBIG instead of ENOSPC.
    struct rlimit oldLimit {};
    const bool limitWrites = Setup(setup) == Setup::DiskRefusesWrites;
    if (limitWrites) {
        // The signal's default action ends the process; ignored, it leaves the write to fail with
        // an error the memory can handle.
        std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &oldLimit);
        struct rlimit limit = oldLimit;
        // Only the soft limit is lowered, so it can be raised again later without privilege. The
        // healthy database is already larger than this, so writing to its pages past 4096 bytes
        // fails.
        limit.rlim_cur = 4096;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    auto memory = std::make_unique<MediaMemory>(folder_);
    // Connected before the event loop first turns, so a notice that loading delivers through the
    // loop is counted.
    QSignalSpy notices(memory.get(), &MediaMemory::noticeRequested);
    QTRY_VERIFY_WITH_TIMEOUT(memory->isLoaded(), 20000);
    // This asks whether a place is known, not which one: positionMs is optional and counts as true
    // when it holds a value.
    QCOMPARE(memory->recall(media_).has_value() && memory->recall(media_)->positionMs,
             resumes);
    memory->markPlayed(media_);
    // 120 s differs from the 100 s of makeHealthy(), so the next run shows which of the two writes
    // reached the disk.
    memory->remember(media_, FileMemory{.positionMs = 120'000, .rate = 1.5});
    // Expected to be true in every row, also where nothing can be saved: it tells that the work is
    // over, not that it succeeded.
    QVERIFY(memory->flush(std::chrono::seconds(20)));
    QCoreApplication::processEvents();
    // Asked for once, whatever happened after.
    QVERIFY(memory->flush(std::chrono::seconds(20)));
    // Gives a second notice time to arrive; without the wait, a count of one would prove little.
    QTest::qWait(50);
    QCOMPARE(!memory->problem().isEmpty(), problem);
    if (problem)
        QVERIFY2(memory->problem().contains(QStringLiteral("«")), qPrintable(memory->problem()));
    QCOMPARE(notices.size(), problem || movedAside ? 1 : 0);
    // This run still knows what it was told.
    QCOMPARE(memory->recall(media_).value_or(FileMemory{}).positionMs.value_or(0), 120'000);
    // Destroyed while the size limit still holds, so whatever it writes on the way out meets the
    // refusing disk as well.
    memory.reset();
    if (limitWrites)
        ::setrlimit(RLIMIT_FSIZE, &oldLimit);

    // QDir::System is needed to list FIFOs, sockets and links to nothing, which entryList
    // otherwise leaves out.
    const QStringList aside = QDir(QFileInfo(inPlace).path())
                                  .entryList({QStringLiteral("quivera.db-dañado-*")},
                                             QDir::AllEntries | QDir::System | QDir::Hidden);
    // Only names ending in digits and dashes count as the database itself; one with a further
    // suffix such as -wal does not match.
    const QStringList mainAside = aside.filter(QRegularExpression("-dañado-[0-9-]+$"));
    if (movedAside) {
        QCOMPARE(mainAside.size(), 1);
        // Equal snapshots mean the thing was moved as it was: the same bytes for a file, the same
        // kind for a folder, FIFO or socket, the same target for a link.
        QCOMPARE(snapshot(QFileInfo(inPlace).path() + '/' + mainAside.first()), before);
        QVERIFY2(notices.first().first().toString().contains(mainAside.first()),
                 qPrintable(notices.first().first().toString()));
    } else {
        QVERIFY2(aside.isEmpty(), qPrintable(aside.join(' ')));
        // Usable rows are not compared, since their database rightly changes.
        if (!usable)
            QCOMPARE(snapshot(inPlace), before);
    }
    if (usable && Setup(setup) != Setup::LinkToHealthy) {
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(database_).constData(), &info), 0);
        QVERIFY(S_ISREG(info.st_mode));
        QCOMPARE(info.st_mode & 0777, mode_t(0600));
        QCOMPARE(::stat(QFile::encodeName(folder_).constData(), &info), 0);
        // The mask keeps the bits of group and others: a folder of mode 0700 gives 0 and passes,
        // 0755 gives 055 and fails.
        QCOMPARE(info.st_mode & 077, mode_t(0));
    }

    // The next run: what this one kept, if it could.
    if (!lockConnection_.isEmpty()) {
        QSqlDatabase::database(lockConnection_).close();
        QSqlDatabase::removeDatabase(lockConnection_);
        lockConnection_.clear();
    }
    MediaMemory next(folder_);
    QTRY_VERIFY_WITH_TIMEOUT(next.isLoaded(), 20000);
    const std::optional<FileMemory> kept = next.recall(media_);
    if (usable) {
        QVERIFY(kept);
        QCOMPARE(kept->positionMs.value_or(0), 120'000);
        QCOMPARE(kept->rate.value_or(0), 1.5);
        // In the rows that resume, the file was marked as played in two runs; it must still be
        // listed once.
        QCOMPARE(next.recentFiles(15).size(), 1);
    } else if (Setup(setup) == Setup::LockedByAnotherProgram ||
               Setup(setup) == Setup::DiskRefusesWrites) {
        // What was there before is there still.
        QVERIFY(kept);
        // The old 100 s and not this run's 120 s: the refused change left no trace.
        QCOMPARE(kept->positionMs.value_or(0), 100'000);
    } else {
        // Where the obstacle is still in place, the next run must come up empty too, not with half
        // of something.
        QVERIFY(!kept);
    }
}

QTEST_GUILESS_MAIN(TestDamagedMemory)
#include "tst_damagedmemory.moc"

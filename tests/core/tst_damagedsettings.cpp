// The settings file as users' machines have it: damaged, unreadable, read-only, not a file.
// The store starts with what can be read, never writes over what it could not read, keeps
// every change it can on disk at once, and says when it cannot.

#include "core/playerstore.h"
#include "support/fakeplayer.h"
#include "support/testmedia.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Permissions mean nothing to root: a test run as root does its work as "nobody", keeping the
// way back.
class Unprivileged {
public:
    // Hands the folder and its direct entries to the unprivileged user, then switches to it.
    // Entries deeper down are not touched, so it belongs right after a folder is made. If a chown
    // fails the process stays root, and the tests that depend on modes skip themselves.
    explicit Unprivileged(const QString& folder)
    {
        if (::geteuid() != 0)
            return;
        const uid_t nobody = 65534;
        QStringList paths{folder};
        QDir dir(folder);
        for (const QString& entry : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
            paths.append(dir.filePath(entry));
        for (const QString& path : paths) {
            if (::chown(QFile::encodeName(path).constData(), nobody, nobody) != 0)
                return;
        }
        // The group goes first, because once the user is no longer root the group may not be
        // changed freely. The third argument keeps 0 as the saved id, which is what lets the
        // destructor come back.
        switched_ = ::setresgid(nobody, nobody, 0) == 0 && ::setresuid(nobody, nobody, 0) == 0;
    }
    ~Unprivileged()
    {
        // The user goes first here, to regain the privilege before the group changes. Failing is
        // fatal because every later test would run under the wrong identity.
        if (switched_ && (::setresuid(0, 0, 0) != 0 || ::setresgid(0, 0, 0) != 0))
            qFatal("cannot become root again");
    }
    // A copy would try to give the privilege back a second time.
    Unprivileged(const Unprivileged&) = delete;
    Unprivileged& operator=(const Unprivileged&) = delete;

    // Looks at the effective user at the time of the call, so it is true both for an ordinary user
    // and for root after a successful switch. Ask it only once the object exists.
    static bool permissionsApply() { return ::geteuid() != 0; }

private:
    bool switched_ = false;
};

// A file that is absent and one that cannot be opened both give no bytes. It opens whatever it is
// given, so callers must know that the path is not a FIFO.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The volume on disk, read past QSettings and its cache.
QString volumeOnDisk(const QString& path)
{
    // Takes the first line that starts with the key, whatever its section, and drops the key's 7
    // characters: "volume=55" gives "55". Without such a line the result is a null string.
    for (const QByteArray& line : fileBytes(path).split('\n')) {
        if (line.startsWith("volume="))
            return QString::fromUtf8(line.mid(7)).trimmed();
    }
    return {};
}

bool setMode(const QString& path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// What is at the settings path, without reading through it (reading a FIFO would wait).
QByteArray describe(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat status {};
    // lstat does not follow links, so a loop of links is described like any other link.
    if (::lstat(native.constData(), &status) != 0)
        return "nothing";
    if (S_ISLNK(status.st_mode)) {
        char target[4096];
        // readlink adds no terminating zero, so the length it returns bounds the text; the -1 of a
        // failure becomes an empty target.
        const ssize_t length = ::readlink(native.constData(), target, sizeof target);
        return "link to " + QByteArray(target, length > 0 ? length : 0);
    }
    if (S_ISDIR(status.st_mode))
        return "folder";
    if (S_ISFIFO(status.st_mode))
        return "FIFO";
    if (S_ISSOCK(status.st_mode))
        return "socket";
    return "file: " + fileBytes(path);
}

// Keeps writing into a FIFO so that a reader never waits for good, and counts the readers that
// opened it: a program that opens its settings FIFO would otherwise hang the test.
class FifoWriter {
public:
    explicit FifoWriter(const QString& path) : path_(QFile::encodeName(path))
    {
        // The thread starts in the constructor's body, when the members it uses already exist.
        thread_ = std::thread([this] {
            while (true) {
                // Opening for writing waits until somebody opens the other end, so each return
                // means that a reader came. It fails at once if the path does not exist, so the
                // FIFO must be made before this object.
                const int fd = ::open(path_.constData(), O_WRONLY | O_CLOEXEC);
                if (fd < 0 || stopping_)
                    return fd >= 0 ? void(::close(fd)) : void();
                // Counted before the close, which gives the reader its end of file and so lets it
                // go on.
                ++opened_;
                ::close(fd);
                // Until the reader has seen the end, a new open would find it still there.
                ::usleep(20000);
            }
        });
    }
    ~FifoWriter()
    {
        // Set before our own reader opens, so that the writer it wakes sees the flag and leaves
        // without counting it.
        stopping_ = true;
        // A reader of our own lets the writer's pending open return.
        const int reader = ::open(path_.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        // The reader stays open until the thread has ended: a writer still in its pause would
        // otherwise come back to an open that nobody answers.
        thread_.join();
        if (reader >= 0)
            ::close(reader);
    }
    FifoWriter(const FifoWriter&) = delete;
    FifoWriter& operator=(const FifoWriter&) = delete;

    int timesOpened() const { return opened_; }

private:
    QByteArray path_;
    // Shared between the test's thread and the writer's, hence atomic, as is the count below.
    std::atomic<bool> stopping_{false};
    std::atomic<int> opened_{0};
    std::thread thread_;
};

bool makeSocket(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must fit with its terminating zero. Where sun_path has 108 bytes, one of 107 still
    // fits and one of 108 is refused; the zeroed structure supplies the end.
    if (native.size() >= qsizetype(sizeof address.sun_path))
        return false;
    std::copy(native.cbegin(), native.cend(), address.sun_path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // bind() is what creates the socket file. Nothing ever listens on it, so it is only an
    // obstacle at the path.
    const bool bound =
        fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd); // the socket file stays
    return bound;
}

// The target need not exist, which is what allows two links to point at each other.
bool makeLink(const QString& target, const QString& path)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()) ==
           0;
}

// What is put at the settings path. Contents and file mode from the table are used for File alone;
// the other kinds ignore them.
enum class Kind {
    NoFile,
    File,
    Folder,
    Fifo,
    Socket,
    LinkToFifo,
    LinkToDevice,
    LinkToFolder,
    LinkLoop,
};

bool isFifo(Kind kind)
{
    return kind == Kind::Fifo || kind == Kind::LinkToFifo;
}

} // namespace

// Each test, and each row of the table, runs between init() and cleanup() with a sandbox of its
// own. A store stands for one run of the program: building it is the start, destroying it the
// exit.
class TestDamagedSettings : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void startsWithWhatCanBeReadAndNeverMakesItWorse_data();
    void startsWithWhatCanBeReadAndNeverMakesItWorse();
    void aFifoBesideItIsNeverOpenedEither();
    void aFailedWriteIsTriedAgainWithTheNextChangeAndAtExit();
    void everyChangeIsOnDiskAtOnce();

private:
    std::unique_ptr<PlayerStore> makeStore()
    {
        return std::make_unique<PlayerStore>(true, fakePlayerFactory(engine_));
    }

    // Members are destroyed in reverse order, so the privilege comes back before the sandbox goes,
    // the same order that cleanup() follows.
    std::unique_ptr<SettingsSandbox> sandbox_;
    std::unique_ptr<Unprivileged> unprivileged_;
    QString folder_; // the program's folder in the sandbox
    QString file_;   // its settings file
    FakePlayer* engine_ = nullptr;
};

void TestDamagedSettings::init()
{
    sandbox_ = std::make_unique<SettingsSandbox>();
    folder_ = QDir(sandbox_->path()).filePath(QStringLiteral("Quivera"));
    file_ = QDir(folder_).filePath(QStringLiteral("Quivera.conf"));
    // Switched before the program's folder is made, so that folder already belongs to the user who
    // will run the store, and its modes bind that user.
    unprivileged_ = std::make_unique<Unprivileged>(sandbox_->path());
    QVERIFY(QDir().mkpath(folder_));
}

void TestDamagedSettings::cleanup()
{
    // The modes come back while the owner can still set them, then root returns, then the sandbox
    // is removed. The results are ignored, since the paths may be absent or may be links to
    // nowhere.
    setMode(folder_, 0700);
    setMode(file_, 0600);
    unprivileged_.reset();
    sandbox_.reset();
}

void TestDamagedSettings::startsWithWhatCanBeReadAndNeverMakesItWorse_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<int>("fileMode");
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<double>("volume");     // at start
    QTest::addColumn<bool>("saved");        // a change reaches the file
    // In every row the opposite of saved: either the change arrives, or the file stays as it was
    // even after the exit.
    QTest::addColumn<bool>("leftAlone");    // the file is never written
    QTest::addColumn<bool>("troubleKnown"); // said before any change

    const int file = int(Kind::File);
    const QByteArray good = "[General]\nvolume=42\n";
    QByteArray garbage(4096, '\0');
    const char binaryBytes[] = "\x01\x02\xff\xfe\0\n[General]\nvolume=33\n";
    // The length is given because the bytes hold a zero in the middle, where a plain C string
    // would end; the 1 taken off is the literal's own terminator.
    const QByteArray binaryThenVolume(binaryBytes, sizeof binaryBytes - 1);
    // A fixed seed makes the same garbage on every run.
    QRandomGenerator random(11);
    for (char& byte : garbage)
        byte = char(random.bounded(256));

    // clang-format off
    QTest::newRow("well formed") << file << good << 0600 << 0700 << 42.0 << true << false << false;
    QTest::newRow("empty") << file << QByteArray() << 0600 << 0700 << 80.0 << true << false << false;
    QTest::newRow("no file yet") << int(Kind::NoFile) << QByteArray() << 0 << 0700 << 80.0 << true << false << false;
    // The first of the two lines is stale, so a start that took it would show 30.
    QTest::newRow("duplicate keys: the last one counts")
        << file << QByteArray("[General]\nvolume=30\nvolume=42\n") << 0600 << 0700 << 42.0 << true << false << false;
    // What was 42 before the cut reads as a valid 4. Nothing tells it from a whole file, so it is
    // used and may be written over.
    QTest::newRow("truncated in the number")
        << file << QByteArray("[General]\nvolume=4") << 0600 << 0700 << 4.0 << true << false << false;
    // A line without "=" is no setting. The volume falls back to 80 and the file is left alone,
    // since part of it was not understood.
    QTest::newRow("truncated in a key")
        << file << QByteArray("[General]\nvolu") << 0600 << 0700 << 80.0 << false << true << true;
    QTest::newRow("truncated in a section name")
        << file << QByteArray("[Gene") << 0600 << 0700 << 80.0 << false << true << true;
    QTest::newRow("binary garbage") << file << garbage << 0600 << 0700 << 80.0 << false << true << true;
    QTest::newRow("binary garbage before a readable volume")
        << file << binaryThenVolume << 0600 << 0700 << 33.0 << false << true << true;
    // The byte e9 followed by a line break is not valid UTF-8. The volume is still taken, but
    // writing the file again could lose the note, so it is left alone.
    QTest::newRow("text that is not UTF-8")
        << file << QByteArray("[General]\nvolume=33\nnote=caf\xe9\n") << 0600 << 0700 << 33.0 << false << true << true;
    QTest::newRow("unreadable") << file << good << 0000 << 0700 << 80.0 << false << true << true;
    QTest::newRow("a folder") << int(Kind::Folder) << QByteArray() << 0700 << 0700 << 80.0 << false << true << true;
    // Reading works, so there is nothing to say at the start; the trouble appears only when a
    // change cannot be saved.
    QTest::newRow("read-only") << file << good << 0400 << 0700 << 42.0 << false << true << false;
    // No new file can be made in this folder, so the change has to go into the existing one;
    // writing a second file and renaming it would fail.
    QTest::newRow("read-only folder, writable file") << file << good << 0600 << 0500 << 42.0 << true << false << false;
    QTest::newRow("read-only folder, no file yet") << int(Kind::NoFile) << QByteArray() << 0 << 0500 << 80.0 << false << true << false;
    // Not a file at all: opening a FIFO waits for a writer, a device may never end.
    QTest::newRow("a FIFO") << int(Kind::Fifo) << QByteArray() << 0 << 0700 << 80.0 << false << true << true;
    QTest::newRow("a link to a FIFO") << int(Kind::LinkToFifo) << QByteArray() << 0 << 0700 << 80.0 << false << true << true;
    QTest::newRow("a socket") << int(Kind::Socket) << QByteArray() << 0 << 0700 << 80.0 << false << true << true;
    QTest::newRow("a link to a device") << int(Kind::LinkToDevice) << QByteArray() << 0 << 0700 << 80.0 << false << true << true;
    QTest::newRow("a link to a folder") << int(Kind::LinkToFolder) << QByteArray() << 0 << 0700 << 80.0 << false << true << true;
    QTest::newRow("a loop of links") << int(Kind::LinkLoop) << QByteArray() << 0 << 0700 << 80.0 << false << true << true;
    // clang-format on
}

void TestDamagedSettings::startsWithWhatCanBeReadAndNeverMakesItWorse()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, contents);
    QFETCH(int, fileMode);
    QFETCH(int, folderMode);
    QFETCH(double, volume);
    QFETCH(bool, saved);
    QFETCH(bool, leftAlone);
    QFETCH(bool, troubleKnown);

    const QString elsewhere = QDir(sandbox_->path()).filePath(QStringLiteral("elsewhere"));
    // The FIFO lies at the settings path itself or behind the link that stands there. The writer
    // opens this same path later.
    const QByteArray fifo = QFile::encodeName(Kind(kind) == Kind::Fifo ? file_ : elsewhere);
    switch (Kind(kind)) {
    case Kind::NoFile:
        break;
    case Kind::File: {
        QFile out(file_);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(contents), contents.size());
        out.close();
        // The mode is set after the contents are written, because a file of mode 0400 could no
        // longer be opened for writing.
        QVERIFY(setMode(file_, mode_t(fileMode)));
        break;
    }
    case Kind::Folder:
        QVERIFY(QDir().mkpath(file_));
        break;
    case Kind::Fifo:
    case Kind::LinkToFifo:
        QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
        if (Kind(kind) == Kind::LinkToFifo)
            QVERIFY(makeLink(elsewhere, file_));
        break;
    case Kind::Socket:
        QVERIFY(makeSocket(file_));
        break;
    case Kind::LinkToDevice:
        QVERIFY(makeLink(QStringLiteral("/dev/null"), file_));
        break;
    case Kind::LinkToFolder:
        QVERIFY(QDir().mkpath(elsewhere));
        QVERIFY(makeLink(elsewhere, file_));
        break;
    case Kind::LinkLoop:
        // Each link points at the other, so opening either fails instead of reaching a file.
        QVERIFY(makeLink(elsewhere, file_));
        QVERIFY(makeLink(file_, elsewhere));
        break;
    }
    // Last of the preparations: once the folder has mode 0500 nothing more can be made in it.
    QVERIFY(setMode(folder_, mode_t(folderMode)));
    // File mode counts for File alone. The FIFO, socket and link rows carry a 0 there that is
    // never applied, and must not be skipped because of it.
    const bool permissionsMatter =
        (Kind(kind) == Kind::File && fileMode != 0600) || folderMode != 0700;
    if (permissionsMatter && !Unprivileged::permissionsApply())
        QSKIP("running as root without a way to drop the privilege: permissions do not apply");
    const QByteArray before = describe(file_);
    const auto unchanged = [&] { return describe(file_) == before; };
    // Declared outside the store's block, so it also watches the store's destruction. Even when a
    // check fails and returns early, its destructor ends the thread.
    std::unique_ptr<FifoWriter> writer;
    if (isFifo(Kind(kind)))
        writer = std::make_unique<FifoWriter>(QFile::decodeName(fifo));

    {
        // The block ends the store's life before the last checks, which look at what its exit left
        // on disk.
        auto store = makeStore();
        QCOMPARE(store->volume(), volume);
        QVERIFY2(unchanged(), "a start changed the file");
        QCOMPARE(!store->preferencesProblem().isEmpty(), troubleKnown);
        if (troubleKnown)
            QVERIFY(store->preferencesProblem().contains(file_));

        // 55 is the starting volume of no row, so it is a real change each time. The store must
        // take it even when it cannot be saved.
        store->setVolume(55);
        QCOMPARE(store->volume(), 55.0);
        if (saved) {
            // Read right after the change, with no event loop in between and the store still
            // alive.
            QCOMPARE(volumeOnDisk(file_), QStringLiteral("55"));
            QVERIFY(store->preferencesProblem().isEmpty());
        } else {
            QVERIFY2(unchanged(), "a change was written over a file that could not be read");
            QVERIFY2(!store->preferencesProblem().isEmpty(), "a change was lost silently");
            QVERIFY(store->preferencesProblem().contains(file_));
        }
    }
    // And on the way out.
    if (leftAlone)
        QVERIFY2(unchanged(), "the way out wrote over the file");
    else
        QCOMPARE(volumeOnDisk(file_), QStringLiteral("55"));
    if (writer)
        QVERIFY2(writer->timesOpened() == 0,
                 "the FIFO was opened: without a writer the start would have waited for good");
}

// The organisation's file beside the folder is read too (a fallback for every program of the
// organisation): as a FIFO it would hang the start as well.
void TestDamagedSettings::aFifoBesideItIsNeverOpenedEither()
{
    // The same file name, one folder higher than file_.
    const QString beside = QDir(sandbox_->path()).filePath(QStringLiteral("Quivera.conf"));
    QFile out(file_);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write("[General]\nvolume=42\n");
    out.close();
    QCOMPARE(::mkfifo(QFile::encodeName(beside).constData(), 0600), 0);
    FifoWriter writer(beside);
    {
        auto store = makeStore();
        // The program's own file is sound and says 42, yet the start uses 80: with one of the two
        // files impossible to read, neither is used.
        QCOMPARE(store->volume(), 80.0);
        QVERIFY(store->preferencesProblem().contains(beside));
        store->setVolume(55);
    }
    // Checked after the store is gone, so neither the change to 55 nor the exit wrote over the
    // good file.
    QCOMPARE(volumeOnDisk(file_), QStringLiteral("42"));
    QCOMPARE(describe(beside), QByteArray("FIFO"));
    QVERIFY2(writer.timesOpened() == 0,
             "the FIFO was opened: without a writer the start would have waited for good");
}

void TestDamagedSettings::aFailedWriteIsTriedAgainWithTheNextChangeAndAtExit()
{
    if (!Unprivileged::permissionsApply())
        QSKIP("running as root without a way to drop the privilege: permissions do not apply");
    QFile out(file_);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write("[General]\nvolume=42\n");
    out.close();
    QVERIFY(setMode(file_, 0400));

    auto store = makeStore();
    int problems = 0;
    // Counts announcements, not failures: the two changes below both fail to reach the disk, yet
    // the count stays at 1.
    connect(store.get(), &PlayerStore::preferencesProblemChanged, this, [&] { ++problems; });
    store->setVolume(55);
    QCOMPARE(volumeOnDisk(file_), QStringLiteral("42"));
    QCOMPARE(problems, 1);
    store->setVolume(56);
    QCOMPARE(problems, 1); // said once, not at every change

    // The user gives the file back: the next change saves, and the trouble is over.
    QVERIFY(setMode(file_, 0600));
    store->setVolume(60);
    QCOMPARE(volumeOnDisk(file_), QStringLiteral("60"));
    QVERIFY(store->preferencesProblem().isEmpty());

    QVERIFY(setMode(file_, 0400));
    store->setVolume(70);
    // The 70 is now known to the store alone.
    QCOMPARE(volumeOnDisk(file_), QStringLiteral("60"));
    QVERIFY(setMode(file_, 0600));
    // The file is writable again but no further change comes, so only the exit can bring the 70 to
    // disk.
    store.reset();
    QCOMPARE(volumeOnDisk(file_), QStringLiteral("70"));
}

void TestDamagedSettings::everyChangeIsOnDiskAtOnce()
{
    auto store = makeStore();
    // Each value differs from the one before, starting from the default 80, so each needs a write.
    // 37.9 checks that a fraction survives the trip through text.
    for (const double volume : {37.9, 5.0, 100.0}) {
        store->setVolume(volume);
        // No turn of the event loop in between: written by the change itself.
        QCOMPARE(volumeOnDisk(file_).toDouble(), volume);
    }
    // The same value again, also from a new start, does not rewrite the file: a rewrite would
    // drop this comment.
    QFile file(file_);
    // Added behind the store's back. QSettings drops comments when it writes a file again, so this
    // line shows whether a rewrite took place.
    QVERIFY(file.open(QIODevice::Append));
    file.write("; kept\n");
    file.close();
    const QByteArray written = fileBytes(file_);
    store->setVolume(100);
    // The first store is still alive. Setting 100 over 100 and starting on a file that already
    // says 100 must both leave the bytes as they are.
    auto next = makeStore();
    QCOMPARE(next->volume(), 100.0);
    QCOMPARE(fileBytes(file_), written);
}

// Runs with a QCoreApplication only, so no display is needed.
QTEST_GUILESS_MAIN(TestDamagedSettings)
#include "tst_damagedsettings.moc"

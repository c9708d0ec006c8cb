// Resume with the real program, as a user meets it: play a file, leave it (quit in every way,
// pause, stop, kill), start the program again, and read over MPRIS where it plays. Each run
// has its own session bus, settings and memory.

#include "diagnostics/quiverarun.h"
#include "support/testmedia.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <csignal>
#include <memory>

#include <sys/types.h>

namespace {

// The tests seek as far as 176 s into this video and expect playback to go on from there, so a
// replacement has to be at least as long.
const QString longVideo = QStringLiteral("long.mp4");

} // namespace

// Drives separate Quivera processes from outside: start() launches one against the folder in
// home_, waitUntilPlaying() gives the place where it began, seekTo() and playerctl() steer it, and
// quit() ends it. A later start() in the same test finds the state the earlier run left in home_,
// and that is how resuming is observed. keptPosition() looks past the program into its database,
// to tell a place that was ignored from one that was not stored.
class TestResume : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void nextStartFollowsTheRules_data();
    void nextStartFollowsTheRules();
    void resumeOffKeepsNothingNew_data();
    void resumeOffKeepsNothingNew();
    void twoProgramsShareTheMemory();
    void diagnosticsLeaveTheMemoryAlone();
    void theSpeedComesBackWithTheFile();

private:
    // Members are destroyed in reverse order, so the process goes before its bus. When a failed
    // check leaves a test early, ~QProcess kills the program while the bus it talks to still
    // exists.
    struct Program {
        std::unique_ptr<PrivateBus> bus;
        std::unique_ptr<QProcess> process;
    };
    Program start(const QStringList& arguments);
    QString playerctl(const Program& program, const QStringList& arguments);
    double position(const Program& program)
    {
        return playerctl(program, {QStringLiteral("position")}).toDouble();
    }
    QString status(const Program& program) { return playerctl(program, {QStringLiteral("status")}); }
    // The MPRIS Rate property, read or set with dbus-send on the program's bus.
    double rate(const Program& program);
    void setRate(const Program& program, double rate);
    // Waits until the program plays past the opening of what it plays, and says where.
    double waitUntilPlaying(const Program& program);
    void seekTo(const Program& program, double seconds);
    void quit(Program& program, const QString& how);
    // The place the memory holds for `file`; -1 for none.
    qint64 keptPosition(const QString& file);

    std::unique_ptr<QTemporaryDir> home_;
    QString file_;
    QList<Program*> running_;
};

// Qt Test calls this before every data row, not just once per function, so no row sees the places
// or settings of another.
void TestResume::init()
{
    home_ = std::make_unique<QTemporaryDir>();
    // The accented letter makes the path non-ASCII, so storing a place and finding it again also
    // depends on how the file name is encoded.
    file_ = home_->filePath(QStringLiteral("película.mp4"));
    QVERIFY(QFile::copy(testMediaPath(longVideo), file_));
}

void TestResume::cleanup()
{
    // Deletes the folder with the video, settings and database. The Program objects are locals of
    // the test functions, so their processes have ended by now.
    home_.reset();
}

TestResume::Program TestResume::start(const QStringList& arguments)
{
    Program program;
    program.bus = std::make_unique<PrivateBus>();
    program.process = std::make_unique<QProcess>();
    program.process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Settings and state both lie under home_, while the bus is new for this start. Two programs
    // started in one test therefore share their memory but cannot reach each other over D-Bus.
    QProcessEnvironment env = quiveraEnvironment(home_->filePath("config"), program.bus->address());
    env.insert(QStringLiteral("XDG_STATE_HOME"), home_->filePath(QStringLiteral("state")));
    startQuivera(*program.process, arguments, env, home_->path());
    program.process->waitForStarted(10000);
    return program;
}

namespace {

// Waits for the reply, since --print-reply makes dbus-send a blocking call, and returns its text.
// After 10 s the helper is killed and whatever it printed is returned, so a program that hangs
// gives an empty or partial reply instead of blocking the test.
QString dbusSend(const QString& busAddress, const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral("dbus-send"),
                  QStringList{QStringLiteral("--session"), QStringLiteral("--print-reply"),
                              QStringLiteral("--dest=org.mpris.MediaPlayer2.quivera"),
                              QStringLiteral("/org/mpris/MediaPlayer2")} +
                      arguments);
    if (!process.waitForFinished(10000))
        process.kill();
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

double TestResume::rate(const Program& program)
{
    const QString reply = dbusSend(program.bus->address(),
                                   {QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                                    QStringLiteral("string:org.mpris.MediaPlayer2.Player"),
                                    QStringLiteral("string:Rate")});
    // The reply holds the value as text such as "variant double 1.5". "double " is 7 characters
    // long, so mid(at + 7) starts at "1.5". A reply without it, as after an error, gives -1, which
    // no test expects as a speed.
    const qsizetype at = reply.indexOf(QLatin1String("double "));
    return at < 0 ? -1 : reply.mid(at + 7).trimmed().toDouble();
}

void TestResume::setRate(const Program& program, double rate)
{
    // arg() formats a double in the C locale, so 1.5 is sent as "variant:double:1.5" whatever the
    // user's language. The reply is dropped, and callers read the rate back to see whether it was
    // taken.
    dbusSend(program.bus->address(),
             {QStringLiteral("org.freedesktop.DBus.Properties.Set"),
              QStringLiteral("string:org.mpris.MediaPlayer2.Player"), QStringLiteral("string:Rate"),
              QStringLiteral("variant:double:%1").arg(rate)});
}

QString TestResume::playerctl(const Program& program, const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Points playerctl at the program's own bus; with the inherited address it would look for a
    // player in the session the test runs in.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), program.bus->address());
    process.setProcessEnvironment(env);
    process.start(QStringLiteral("playerctl"),
                  QStringList{QStringLiteral("--player=quivera")} + arguments);
    if (!process.waitForFinished(10000))
        process.kill();
    // playerctl ends its output with a newline, which would make comparisons such as status() with
    // "Playing" fail.
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

double TestResume::waitUntilPlaying(const Program& program)
{
    // MPRIS says "Playing" while a media still opens, at position 0; the first time past
    // that is where playback really started. -1 when it never does.
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        const double at = position(program);
        // With nothing remembered, readings of 0 and 0.2 are passed over and 0.4 is returned;
        // after a resume at 100 s the first reading that counts is already near 100. The result is
        // thus the starting place plus at most the delay of polling.
        if (status(program) == QLatin1String("Playing") && at > 0.3)
            return at;
        QTest::qWait(50);
    }
    return -1;
}

void TestResume::seekTo(const Program& program, double seconds)
{
    playerctl(program, {QStringLiteral("position"), QString::number(seconds)});
    const auto there = [&] {
        const double at = position(program);
        // A seek to 110 accepts 109 up to, but not including, 120. The second below allows for
        // landing a little early, the ten above for playback running on between polls. The upper
        // limit also matters for backward seeks, where a lower limit alone would accept the old
        // place.
        return at >= seconds - 1 && at < seconds + 10;
    };
    QTRY_VERIFY_WITH_TIMEOUT(there(), 20000);
}

// The checks in here return from this function alone, so a caller that must not go on after a
// failure has to ask QTest::currentTestFailed() itself.
void TestResume::quit(Program& program, const QString& how)
{
    QProcess& process = *program.process;
    // The program must still be running: processId() is 0 otherwise, and kill() with 0 signals the
    // caller's whole process group.
    const auto pid = pid_t(process.processId());
    if (how == QLatin1String("ctrl-q") || how == QLatin1String("alt-f4")) {
        QProcess xdotool;
        xdotool.start(QStringLiteral("xdotool"),
                      {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                       QStringLiteral("--pid"), QString::number(pid), QStringLiteral("--name"),
                       QStringLiteral("^Quivera$")});
        xdotool.waitForFinished(10000);
        // The search prints one window id per line and the first is taken. No output means no
        // window was found, and the test stops before a key is sent.
        const QString window = QString::fromUtf8(xdotool.readAllStandardOutput()).section('\n', 0, 0);
        QVERIFY(!window.isEmpty());
        // One xdotool call does both steps: --sync waits until the window is active, and the key
        // then goes to the active window. Sent earlier, it could land in another window.
        QProcess::execute(QStringLiteral("xdotool"),
                          {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window,
                           QStringLiteral("key"), QStringLiteral("--clearmodifiers"),
                           how == QLatin1String("ctrl-q") ? QStringLiteral("ctrl+q")
                                                          : QStringLiteral("alt+F4")});
    } else if (how == QLatin1String("sigterm")) {
        ::kill(pid, SIGTERM);
    } else if (how == QLatin1String("sigint")) {
        ::kill(pid, SIGINT);
    } else if (how == QLatin1String("sighup")) {
        ::kill(pid, SIGHUP);
    } else if (how == QLatin1String("mpris")) {
        QProcess::execute(QStringLiteral("dbus-send"),
                          {QStringLiteral("--bus=") + program.bus->address(),
                           QStringLiteral("--print-reply"),
                           QStringLiteral("--dest=org.mpris.MediaPlayer2.quivera"),
                           QStringLiteral("/org/mpris/MediaPlayer2"),
                           QStringLiteral("org.mpris.MediaPlayer2.Quit")});
    } else if (how == QLatin1String("kill")) {
        ::kill(pid, SIGKILL);
    }
    // A signal the program does not handle would end it as CrashExit. NormalExit with code 0
    // therefore shows that it caught the signal and shut down by itself. SIGKILL cannot be caught,
    // so that case is left out.
    QVERIFY(process.waitForFinished(20000));
    if (how != QLatin1String("kill")) {
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
    }
}

qint64 TestResume::keptPosition(const QString& file)
{
    qint64 kept = -1;
    {
        // The inner scope destroys the query and the database handle before removeDatabase(),
        // which would otherwise warn that the connection is still in use. Removing it frees the
        // name "read" for the next call.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "read");
        db.setDatabaseName(home_->filePath(QStringLiteral("state/quivera/quivera.db")));
        if (db.open()) {
            QSqlQuery query(db);
            query.prepare(QStringLiteral("SELECT position_ms FROM files WHERE path = ?"));
            // encodeName() gives a byte array, which is bound as a blob. SQLite does not consider
            // a blob equal to text with the same bytes, so this has to match the way the program
            // stores the path.
            query.addBindValue(QFile::encodeName(file));
            // A row may exist with a NULL position. toLongLong() would turn that into 0, a valid
            // place, so it is left at -1, like a missing row or a database that does not open.
            if (query.exec() && query.next() && !query.value(0).isNull())
                kept = query.value(0).toLongLong();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("read"));
    return kept;
}

void TestResume::nextStartFollowsTheRules_data()
{
    QTest::addColumn<QString>("media"); // copied to the file that plays
    QTest::addColumn<double>("leaveAt"); // seconds; where playback is sent before leaving
    QTest::addColumn<QString>("leave");  // pause, stop, end, play-on, or nothing, then...
    QTest::addColumn<QString>("quit");   // ...the way the program ends
    QTest::addColumn<QString>("between"); // touch: the file changes before the next start
    QTest::addColumn<bool>("resumes");

    // Leaving neither pauses nor stops here, so the program is still playing when told to quit,
    // and these rows need the place to survive each kind of orderly exit.
    for (const char* how : {"ctrl-q", "alt-f4", "sigterm", "sigint", "sighup", "mpris"})
        QTest::addRow("at 100 s of 3 minutes, quit by %s", how)
            << longVideo << 100.0 << QString() << QString::fromLatin1(how) << QString() << true;
    QTest::newRow("audio at 100 s of 3 minutes")
        << QStringLiteral("long.mp3") << 100.0 << QString() << "sigterm" << QString() << true;
    // No code of the program runs after SIGKILL, so in the rows that end with "kill" whatever the
    // next start finds was written beforehand.
    QTest::newRow("paused at 100 s, then killed")
        << longVideo << 100.0 << "pause" << "kill" << QString() << true;
    QTest::newRow("stopped at 100 s, then killed")
        << longVideo << 100.0 << "stop" << "kill" << QString() << true;
    QTest::newRow("killed while playing") << longVideo << 100.0 << "play-on" << "kill"
                                          << QString() << true;
    QTest::newRow("in its first 10 s") << longVideo << 6.0 << QString() << "sigterm"
                                       << QString() << false;
    QTest::newRow("a file shorter than 60 s") << QStringLiteral("seek.mp4") << 6.0 << QString()
                                              << "sigterm" << QString() << false;
    // Three minutes are 180 s, so 172 s leaves 8 s to play, inside the last 10 s. The few seconds
    // until the quit bring it only closer to the end.
    QTest::newRow("in its last 10 s") << longVideo << 172.0 << QString() << "sigterm"
                                      << QString() << false;
    QTest::newRow("played to its end") << longVideo << 176.0 << "end" << "kill" << QString()
                                       << false;
    QTest::newRow("the file changed since") << longVideo << 100.0 << QString() << "sigterm"
                                            << "touch" << false;
}

void TestResume::nextStartFollowsTheRules()
{
    QFETCH(QString, media);
    QFETCH(double, leaveAt);
    QFETCH(QString, leave);
    QFETCH(QString, quit);
    const QString how = quit;
    QFETCH(QString, between);
    QFETCH(bool, resumes);
    // init() has already put the long video here and QFile::copy() refuses to overwrite. The path
    // stays the same for all media, so the audio row plays an MP3 under a name ending in .mp4.
    QFile::remove(file_);
    QVERIFY(QFile::copy(testMediaPath(media), file_));

    Program first = start({file_});
    QVERIFY(waitUntilPlaying(first) >= 0);
    seekTo(first, leaveAt);
    if (leave == QLatin1String("pause")) {
        playerctl(first, {QStringLiteral("pause")});
        QTRY_COMPARE(status(first), QStringLiteral("Paused"));
    } else if (leave == QLatin1String("play-on")) {
        // Killed a few seconds after the last seek: the place kept while playing counts.
        const auto playedOn = [&] { return position(first) >= leaveAt + 5; };
        QTRY_VERIFY_WITH_TIMEOUT(playedOn(), 30000);
    } else if (leave == QLatin1String("end")) {
        // Nothing is sent: playback has to run out by itself from 176 s. The kill that follows
        // then shows that the place was dropped at the end of playback, not on exit.
        QTRY_VERIFY_WITH_TIMEOUT(status(first) != QLatin1String("Playing"), 30000);
    }
    // Read before "stop" is sent, because a stopped player's position says nothing about where the
    // user left the file.
    const double left = position(first);
    // Playing on until it ends: that much later is where it was left.
    QElapsedTimer untilEnded;
    untilEnded.start();
    if (leave == QLatin1String("stop")) {
        playerctl(first, {QStringLiteral("stop")});
        QTRY_COMPARE(status(first), QStringLiteral("Stopped"));
    }
    // The fetched QString named quit hides the member function, hence this->.
    this->quit(first, how);
    if (QTest::currentTestFailed())
        return;
    // The clock counts only where the program went on playing while it was being ended. After
    // pause, stop or the end of the file the place stands still, so nothing is added.
    const double late = leave.isEmpty() || leave == QLatin1String("play-on")
                            ? untilEnded.elapsed() / 1000.0
                            : 0;
    if (between == QLatin1String("touch")) {
        QFile file(file_);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Opening with ReadWrite keeps the content, so only the modification time changes. A
        // minute ahead makes it differ clearly from the time of the copy made in this test.
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(60),
                                 QFileDevice::FileModificationTime));
    }
    // The touched file is left out because its place was rightly stored by the first run; it is
    // the second start that must disregard it.
    if (!resumes && between.isEmpty())
        QCOMPARE(keptPosition(file_), -1); // not merely ignored: gone

    Program second = start({file_});
    const double started = waitUntilPlaying(second);
    QVERIFY(started >= 0);
    if (resumes) {
        // Left at 100.2 s with the exit taking 0.5 s, a start from 95.2 to 101.7 s passes: up to 5
        // s may be lost, and 1 s is allowed for playback before the first reading.
        QVERIFY2(started >= left - 5 && started <= left + late + 1,
                 qPrintable(QStringLiteral("left at %1 (ended %2 s later), started at %3")
                                .arg(left)
                                .arg(late)
                                .arg(started)));
    } else {
        QVERIFY2(started < 5, qPrintable(QStringLiteral("started at %1").arg(started)));
    }
    this->quit(second, QStringLiteral("sigterm"));
}

void TestResume::resumeOffKeepsNothingNew_data()
{
    QTest::addColumn<QStringList>("offArguments");
    QTest::addColumn<QString>("settings");
    QTest::newRow("--no-resume") << QStringList{QStringLiteral("--no-resume")} << QString();
    QTest::newRow("turned off") << QStringList{} << QStringLiteral("[General]\nresume=false\n");
}

void TestResume::resumeOffKeepsNothingNew()
{
    QFETCH(QStringList, offArguments);
    QFETCH(QString, settings);

    // This run has resume on and stores a place near 100 s. Without it, the second run starting at
    // 0 would prove nothing.
    Program first = start({file_});
    QVERIFY(waitUntilPlaying(first) >= 0);
    seekTo(first, 100);
    const double left = position(first);
    quit(first, QStringLiteral("sigterm"));

    if (!settings.isEmpty()) {
        QVERIFY(QDir().mkpath(home_->filePath(QStringLiteral("config/Quivera"))));
        // The file object goes out of scope at the end of this block, which flushes and closes it
        // before the next program reads the settings.
        QFile file(home_->filePath(QStringLiteral("config/Quivera/Quivera.conf")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(settings.toUtf8());
    }
    Program off = start(offArguments + QStringList{file_});
    const double offStart = waitUntilPlaying(off);
    QVERIFY(offStart >= 0 && offStart < 5);
    seekTo(off, 140);
    quit(off, QStringLiteral("sigterm"));
    // The second run was left near 140 s. Had it stored that, the difference from a first place of
    // about 100 s would be 40 s rather than under 1 s.
    QVERIFY(std::abs(keptPosition(file_) / 1000.0 - left) < 1);

    // Turns resume on again for the last run. In the --no-resume row there is no such file, and
    // remove() just returns false.
    QFile::remove(home_->filePath(QStringLiteral("config/Quivera/Quivera.conf")));
    Program again = start({file_});
    const double started = waitUntilPlaying(again);
    QVERIFY2(started >= left - 5 && started <= left + 3,
             qPrintable(QStringLiteral("left at %1, started at %2").arg(left).arg(started)));
    quit(again, QStringLiteral("sigterm"));
}

// The same user in two desktop sessions: two Quiveras (each on its own session bus) write the
// one memory at once, and neither's places are lost or damaged.
void TestResume::twoProgramsShareTheMemory()
{
    const QString other = home_->filePath(QStringLiteral("otra.mp4"));
    QVERIFY(QFile::copy(testMediaPath(longVideo), other));
    Program a = start({file_});
    Program b = start({other});
    QVERIFY(waitUntilPlaying(a) >= 0);
    QVERIFY(waitUntilPlaying(b) >= 0);
    for (int round = 0; round < 5; ++round) {
        // The first program goes forward through 30, 40, 50, 60 and 70 s while the second goes
        // back through 120, 110, 100, 90 and 80 s. The final places stay about 10 s apart, more
        // than the 4 s tolerance below, so mixed-up entries would be noticed.
        seekTo(a, 30 + round * 10);
        seekTo(b, 120 - round * 10);
    }
    const double leftA = position(a);
    const double leftB = position(b);
    ::kill(pid_t(a.process->processId()), SIGTERM);
    ::kill(pid_t(b.process->processId()), SIGTERM);
    // Both signals are sent before either exit is awaited, so the two programs can make their last
    // writes at the same time.
    QVERIFY(a.process->waitForFinished(20000));
    QVERIFY(b.process->waitForFinished(20000));
    QCOMPARE(a.process->exitCode(), 0);
    QCOMPARE(b.process->exitCode(), 0);

    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "check");
        db.setDatabaseName(home_->filePath(QStringLiteral("state/quivera/quivera.db")));
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("PRAGMA integrity_check")) && query.next());
        QCOMPARE(query.value(0).toString(), QStringLiteral("ok"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    // Each read a moment before both were asked to end.
    QVERIFY2(std::abs(keptPosition(file_) / 1000.0 - leftA) < 4,
             qPrintable(QString::number(keptPosition(file_))));
    QVERIFY2(std::abs(keptPosition(other) / 1000.0 - leftB) < 4,
             qPrintable(QString::number(keptPosition(other))));
}

// The open verification, like the self-test, neither reads nor writes the memory: not even
// its folder appears.
void TestResume::diagnosticsLeaveTheMemoryAlone()
{
    PrivateBus bus;
    QProcessEnvironment env = quiveraEnvironment(home_->filePath("config"), bus.address());
    env.insert(QStringLiteral("XDG_STATE_HOME"), home_->filePath(QStringLiteral("state")));
    const QString out = home_->filePath(QStringLiteral("result.json"));
    const QuiveraResult run = runQuivera({QStringLiteral("--verify-open"), out, file_}, env,
                                         home_->path(), 120000);
    QVERIFY2(run.finished, qPrintable(run.standardError));
    // The result file shows that the verification really ran; without this check, a program that
    // did nothing would also leave no state folder.
    QVERIFY(QFile::exists(out));
    QVERIFY(!QFileInfo::exists(home_->filePath(QStringLiteral("state"))));
}

// A file's speed is kept with it: played again, by a new program, it starts at that speed;
// another file starts at 1×.
void TestResume::theSpeedComesBackWithTheFile()
{
    Program first = start({file_});
    QVERIFY(waitUntilPlaying(first) >= 0);
    setRate(first, 1.5);
    // The rate is polled until the change shows, so that the program is not asked to quit before
    // it has taken the new speed.
    QTRY_COMPARE(rate(first), 1.5);
    quit(first, QStringLiteral("sigterm"));
    if (QTest::currentTestFailed())
        return;

    Program second = start({file_});
    QVERIFY(waitUntilPlaying(second) >= 0);
    QTRY_COMPARE(rate(second), 1.5);
    quit(second, QStringLiteral("sigterm"));
    if (QTest::currentTestFailed())
        return;

    const QString other = home_->filePath(QStringLiteral("otra.mp4"));
    // The same content under another name: a speed remembered by content instead of by file would
    // show up here as 1.5.
    QVERIFY(QFile::copy(testMediaPath(longVideo), other));
    Program third = start({other});
    QVERIFY(waitUntilPlaying(third) >= 0);
    QCOMPARE(rate(third), 1.0);
    quit(third, QStringLiteral("sigterm"));
}

// The test needs no GUI application of its own, since the windows belong to the programs it
// starts.
QTEST_GUILESS_MAIN(TestResume)
#include "tst_resume.moc"

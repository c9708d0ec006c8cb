// End to end on a session bus of the test's own: a real MPRIS client (playerctl) drives the
// real program, a property watcher listens to what it announces, and a stand-in screen saver
// records the inhibits it takes.

#include "diagnostics/quiverarun.h"
#include "support/testmedia.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QTest>

#include <memory>

namespace {

// The object path is fixed by MPRIS for every player, so the signal subscriptions, busctl and the
// Quit call share it.
const QString mprisPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

} // namespace

// org.freedesktop.ScreenSaver as GNOME and KDE answer it, keeping a record.
class FakeScreenSaver : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    // The parent is the object the test registers on the bus. The adaptor lends it this interface
    // and is deleted with it.
    explicit FakeScreenSaver(QObject* parent) : QDBusAbstractAdaptor(parent) {}

    // Counts the Inhibit calls and never goes down, while held shrinks with each release. Read
    // together they tell an inhibit that was given back from one that was never taken.
    int inhibits = 0;
    QSet<uint> held;
    // The slots run in answer to a bus call, where a failed check could not end the test function,
    // so complaints gather here and the case compares the list with an empty one at its end.
    QStringList errors;

public slots:
    // The name and parameter types of this slot make up the bus signature: two strings in, one
    // unsigned integer out.
    uint Inhibit(const QString& application, const QString& reason)
    {
        if (application.isEmpty() || reason.isEmpty())
            errors.append(QStringLiteral("inhibit without a name or reason"));
        ++inhibits;
        // The cookie goes in before the return statement counts it up: the first call holds 41 and
        // returns 41, the second holds and returns 42.
        held.insert(nextCookie_);
        return nextCookie_++;
    }
    void UnInhibit(uint cookie)
    {
        // remove() is false when the cookie is not in the set, so a second release of the same
        // cookie is recorded as well as one that was never handed out.
        if (!held.remove(cookie))
            errors.append(QStringLiteral("unknown cookie %1").arg(cookie));
    }

private:
    // Starting above 0 means that a caller sending back a zero it never received lands in errors.
    uint nextCookie_ = 41;
};

// QTest calls init() and cleanup() around every case, so each one has a bus, a home directory and
// a connection of its own. The cases act through playerctl, busctl or a direct call and read the
// outcome the same way, or from the lists that the two signal slots fill.
class TestDesktopBus : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void playerctlDrivesTheStore();
    void rateOverTheBus();
    void videoKeepsTheScreenAwake();
    void noScreenSaverNoTrouble();

public slots:
    // QTest runs private slots as cases, so these two are public. They must still be slots,
    // because QDBusConnection::connect() finds them by their SLOT() signature.
    void propertiesChanged(const QString& interface, const QVariantMap& changed,
                           const QStringList& invalidated);
    void seeked(qlonglong position);

private:
    void startQuiveraWith(const QStringList& files);
    QString playerctl(const QStringList& arguments, int* exitCode = nullptr);
    // Each call runs a new playerctl, so polling it with QTRY asks the program afresh every time.
    QString status() { return playerctl({QStringLiteral("status")}); }
    // "Playing" also covers a media still opening; its position moves only once it plays.
    bool advancing() { return playerctl({QStringLiteral("position")}).toDouble() > 0; }
    QString title() { return playerctl({QStringLiteral("metadata"), QStringLiteral("xesam:title")}); }
    bool quitOverTheBus();
    // busctl on the test's bus: playerctl has no command for the speed.
    QString busctl(const QStringList& arguments, int* exitCode = nullptr);
    // busctl puts the type before the value, so a speed of one and a half reads "d 1.5".
    QString rate() { return busctl({"get-property", "Rate"}); }

    std::unique_ptr<PrivateBus> bus_;
    std::unique_ptr<QTemporaryDir> home_;
    std::unique_ptr<QProcess> quivera_;
    // QDBusConnection has no default constructor. An empty name stands for no connection until
    // init() assigns the real one.
    QDBusConnection connection_{QString()};
    // The changed properties of each announcement about the player interface, in order of arrival.
    // A case clears the list when it wants to see what comes from then on.
    QList<QVariantMap> announced_;
    // Positions in microseconds, the unit MPRIS uses.
    QList<qlonglong> seeked_;
};

void TestDesktopBus::init()
{
    // The bus comes first, since both the connection below and the environment of the program need
    // its address.
    bus_ = std::make_unique<PrivateBus>();
    QVERIFY(!bus_->address().isEmpty());
    home_ = std::make_unique<QTemporaryDir>();
    connection_ = QDBusConnection::connectToBus(bus_->address(), QStringLiteral("test"));
    QVERIFY(connection_.isConnected());
    // One test object serves all cases, so the lists would otherwise still hold what the case
    // before heard.
    announced_.clear();
    seeked_.clear();
    // An empty service name matches any sender, so the subscription can be made before the program
    // owns its name on the bus. That way its first announcements are heard too.
    QVERIFY(connection_.connect(QString(), mprisPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                QStringLiteral("PropertiesChanged"), this,
                                SLOT(propertiesChanged(QString, QVariantMap, QStringList))));
    QVERIFY(connection_.connect(QString(), mprisPath, playerInterface, QStringLiteral("Seeked"),
                                this, SLOT(seeked(qlonglong))));
}

void TestDesktopBus::cleanup()
{
    // A case that ran to its end has seen the program quit. One that stopped early leaves it
    // running, and it must not outlive the bus and home it uses.
    if (quivera_ && quivera_->state() != QProcess::NotRunning) {
        quivera_->kill();
        quivera_->waitForFinished(5000);
    }
    quivera_.reset();
    // Qt closes a named connection only when its last reference is gone. Dropping the name and
    // then replacing the copy in connection_ closes it before the bus goes, and leaves the name
    // free for the next init().
    QDBusConnection::disconnectFromBus(QStringLiteral("test"));
    connection_ = QDBusConnection(QString());
    bus_.reset();
    home_.reset();
}

void TestDesktopBus::propertiesChanged(const QString& interface, const QVariantMap& changed,
                                       const QStringList&)
{
    // Every interface on the object shares this signal. Changes to others, such as the root MPRIS
    // interface, would spoil the checks for silence.
    if (interface == playerInterface)
        announced_.append(changed);
}

void TestDesktopBus::seeked(qlonglong position)
{
    seeked_.append(position);
}

void TestDesktopBus::startQuiveraWith(const QStringList& files)
{
    quivera_ = std::make_unique<QProcess>();
    // Error output goes straight to that of the test, where it helps to explain a failure, and
    // cannot be read back from the process.
    quivera_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    startQuivera(*quivera_, files, quiveraEnvironment(home_->path(), bus_->address()),
                 home_->path());
    QVERIFY(quivera_->waitForStarted(10000));
    // A started process need not be on the bus yet. The list is split into lines so that only an
    // entry that is exactly "quivera" counts.
    QTRY_VERIFY_WITH_TIMEOUT(playerctl({QStringLiteral("--list-all")})
                                 .split(QLatin1Char('\n'))
                                 .contains(QStringLiteral("quivera")),
                             20000);
}

// Blocks until playerctl ends and does not run the event loop of the test meanwhile. Signals
// caused by a command therefore reach the slots only in a later QTRY or qWait.
QString TestDesktopBus::playerctl(const QStringList& arguments, int* exitCode)
{
    QProcess process;
    // The rest of the environment stays, so that playerctl is still found on the PATH; only the
    // bus address is replaced.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_->address());
    process.setProcessEnvironment(env);
    process.start(QStringLiteral("playerctl"), QStringList{QStringLiteral("--player=quivera")} + arguments);
    if (!process.waitForFinished(10000))
        process.kill();
    if (exitCode)
        *exitCode = process.exitCode();
    // Without the trailing newline the callers can compare whole strings.
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The first argument is the busctl verb, and the others go behind the fixed service, path and
// interface. {"get-property", "Rate"} thus becomes get-property, service, path, interface, Rate.
QString TestDesktopBus::busctl(const QStringList& arguments, int* exitCode)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_->address());
    process.setProcessEnvironment(env);
    // "--": a negative speed is no option.
    QStringList all{QStringLiteral("--user"), QStringLiteral("--"), arguments.first(),
                    QStringLiteral("org.mpris.MediaPlayer2.quivera"), mprisPath, playerInterface};
    all += arguments.mid(1);
    process.start(QStringLiteral("busctl"), all);
    if (!process.waitForFinished(10000))
        process.kill();
    if (exitCode)
        *exitCode = process.exitCode();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Quit belongs to the root interface, not to the player one. The call waits for the answer, and an
// error or a timeout gives false. True says only that the request was answered, so callers still
// wait for the process to end.
bool TestDesktopBus::quitOverTheBus()
{
    const QDBusMessage reply = connection_.call(QDBusMessage::createMethodCall(
        QStringLiteral("org.mpris.MediaPlayer2.quivera"), mprisPath,
        QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("Quit")));
    return reply.type() == QDBusMessage::ReplyMessage;
}

void TestDesktopBus::playerctlDrivesTheStore()
{
    const QString seek = testMediaPath(QStringLiteral("seek.mp4"));
    const QString audio = testMediaPath(QStringLiteral("audio.mp3"));
    startQuiveraWith({seek, audio});
    QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Playing"), 20000);
    QCOMPARE(title(), QStringLiteral("seek.mp4"));
    QCOMPARE(playerctl({"metadata", "xesam:url"}), QUrl::fromLocalFile(seek).toString());
    // Ten seconds in microseconds. It is polled because "Playing" may be reported while the file
    // is still opening.
    QTRY_COMPARE(playerctl({"metadata", "mpris:length"}), QStringLiteral("10000000"));
    // The quotes are taken out first, so the check holds whether or not playerctl prints the
    // object path with them.
    QVERIFY(playerctl({"metadata", "mpris:trackid"})
                .remove(QLatin1Char('\''))
                .startsWith(QStringLiteral("/io/github/quivera/Quivera/track/")));
    QCOMPARE(playerctl({"volume"}), QStringLiteral("0.800000"));

    // Pausing should hit a media that really plays, not one still opening.
    QTRY_VERIFY_WITH_TIMEOUT(advancing(), 20000);
    playerctl({"play-pause"});
    QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Paused"), 20000);
    // Unlike play-pause, a second pause must not start playback again.
    playerctl({"pause"});
    QCOMPARE(status(), QStringLiteral("Paused"));
    playerctl({"play"});
    QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Playing"), 20000);

    // playerctl takes seconds and the signal carries microseconds: 3 becomes 3000000, give or take
    // a tenth of a second.
    playerctl({"position", "3"});
    QTRY_VERIFY(!seeked_.isEmpty());
    QVERIFY2(qAbs(seeked_.first() - 3000000) < 100000, qPrintable(QString::number(seeked_.first())));
    const double position = playerctl({"position"}).toDouble();
    // Playback goes on between the seek and this reading, hence the room of a second and a half
    // upwards.
    QVERIFY2(position >= 3 && position < 4.5, qPrintable(QString::number(position)));

    playerctl({"volume", "0.37"});
    QTRY_COMPARE(playerctl({"volume"}), QStringLiteral("0.370000"));
    // Out of range is clamped.
    playerctl({"volume", "1.5"});
    QTRY_COMPARE(playerctl({"volume"}), QStringLiteral("1.000000"));
    playerctl({"volume", "0.37"});
    QTRY_COMPARE(playerctl({"volume"}), QStringLiteral("0.370000"));

    // Playing untouched: the store rewrites its fields ten times in this while, nothing is
    // announced. Then the track changes, and that is.
    QTRY_VERIFY(!announced_.isEmpty());
    // Late announcements of the volume changes arrive in this pause, before the lists are emptied.
    QTest::qWait(300);
    announced_.clear();
    seeked_.clear();
    // qWait runs the event loop, so anything announced in these two seconds would be in the lists.
    QTest::qWait(2000);
    QCOMPARE(announced_.size(), 0);
    QCOMPARE(seeked_.size(), 0);
    QCOMPARE(status(), QStringLiteral("Playing"));

    playerctl({"next"});
    QTRY_COMPARE(title(), QStringLiteral("audio.mp3"));
    QTRY_VERIFY(std::any_of(announced_.begin(), announced_.end(), [](const QVariantMap& changed) {
        return changed.contains(QStringLiteral("Metadata"));
    }));
    QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Playing"), 20000);

    playerctl({"previous"});
    QTRY_COMPARE(title(), QStringLiteral("seek.mp4"));

    const QString webm = testMediaPath(QStringLiteral("video.webm"));
    int exitCode = -1;
    playerctl({"open", QUrl::fromLocalFile(webm).toString()}, &exitCode);
    QCOMPARE(exitCode, 0);
    QTRY_COMPARE(playerctl({"metadata", "xesam:url"}), QUrl::fromLocalFile(webm).toString());
    QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Playing"), 20000);
    // Anything but a local file is an error answer, and the player carries on.
    playerctl({"open", "https://example.invalid/clip.mp4"}, &exitCode);
    QVERIFY(exitCode != 0);
    QCOMPARE(playerctl({"metadata", "xesam:url"}), QUrl::fromLocalFile(webm).toString());

    playerctl({"stop"});
    QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Stopped"), 20000);

    QVERIFY(quitOverTheBus());
    QVERIFY(quivera_->waitForFinished(20000));
    // An exit code means something only after a normal exit, so a crash is ruled out first.
    QCOMPARE(quivera_->exitStatus(), QProcess::NormalExit);
    QCOMPARE(quivera_->exitCode(), 0);
}

// The speed through the bus, as the desktop's media controls set it: what reads back, what is
// announced, and the MPRIS rules for the values a client should not send.
void TestDesktopBus::rateOverTheBus()
{
    startQuiveraWith({testMediaPath(QStringLiteral("seek.mp4"))});
    QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Playing"), 20000);
    // busctl prints one line for each property asked for, in the order of the arguments.
    QCOMPARE(busctl({"get-property", "MinimumRate", "MaximumRate"}),
             QStringLiteral("d 0.25\nd 4"));
    QCOMPARE(rate(), QStringLiteral("d 1"));

    // A map without "Rate" yields an invalid QVariant, which equals no number. The speeds looked
    // for are exact in binary, so comparing them directly is sound.
    const auto announcedRate = [this](double value) {
        return std::any_of(announced_.begin(), announced_.end(), [&](const QVariantMap& changed) {
            return changed.value(QStringLiteral("Rate")) == QVariant(value);
        });
    };
    struct Write {
        const char* value;
        const char* readBack;
    };
    // In the range: taken as it is. Beyond it: its end. Negative (backwards) and NaN: ignored.
    for (const Write& write : {Write{"1.5", "d 1.5"}, Write{"10", "d 4"}, Write{"0.1", "d 0.25"},
                               Write{"0.75", "d 0.75"}, Write{"-2", "d 0.75"},
                               Write{"nan", "d 0.75"}}) {
        int exitCode = -1;
        busctl({"set-property", "Rate", "d", write.value}, &exitCode);
        QCOMPARE(exitCode, 0);
        // For an ignored write this is the value already set, so the 0.75 row has to come before
        // the last two.
        QTRY_COMPARE(rate(), QString::fromLatin1(write.readBack));
    }
    QTRY_VERIFY(announcedRate(1.5));
    QVERIFY(announcedRate(4) && announcedRate(0.25) && announcedRate(0.75));
    QCOMPARE(status(), QStringLiteral("Playing"));

    // 0 is a pause; the speed stays.
    busctl({"set-property", "Rate", "d", "0"});
    QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Paused"), 20000);
    QCOMPARE(rate(), QStringLiteral("d 0.75"));

    QVERIFY(quitOverTheBus());
    QVERIFY(quivera_->waitForFinished(20000));
    QCOMPARE(quivera_->exitCode(), 0);
}

void TestDesktopBus::videoKeepsTheScreenAwake()
{
    QObject screenSaver;
    auto* record = new FakeScreenSaver(&screenSaver);
    QVERIFY(connection_.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &screenSaver));
    // The service sits on the connection of the test itself, so a call to it is answered only
    // while the test runs its event loop, that is inside QTRY and qWait. It is claimed before the
    // program starts, which can then find it at once.
    QVERIFY(connection_.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));

    startQuiveraWith({testMediaPath(QStringLiteral("seek.mp4")), testMediaPath(QStringLiteral("audio.mp3"))});
    QTRY_COMPARE_WITH_TIMEOUT(record->inhibits, 1, 20000);
    QCOMPARE(record->held.size(), 1);

    playerctl({"pause"});
    QTRY_COMPARE(record->held.size(), 0);
    playerctl({"play"});
    // Resuming takes a new inhibit rather than reviving the old one: the count rises to 2 while
    // one cookie is held.
    QTRY_COMPARE(record->inhibits, 2);
    QCOMPARE(record->held.size(), 1);

    // Audio alone: the inhibit goes and no other comes.
    playerctl({"next"});
    QTRY_COMPARE(title(), QStringLiteral("audio.mp3"));
    QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Playing"), 20000);
    QTRY_COMPARE(record->held.size(), 0);
    // Gives an unwanted inhibit time to show up before the count is read.
    QTest::qWait(1000);
    QCOMPARE(record->inhibits, 2);

    playerctl({"previous"});
    QTRY_COMPARE(record->inhibits, 3);
    QCOMPARE(record->held.size(), 1);

    QVERIFY(quitOverTheBus());
    QVERIFY(quivera_->waitForFinished(20000));
    QCOMPARE(quivera_->exitCode(), 0);
    // The last release may still be waiting in the queue here when the process has ended, so it is
    // polled for.
    QTRY_COMPARE(record->held.size(), 0);
    QCOMPARE(record->inhibits, 3);
    QCOMPARE(record->errors, QStringList());
}

// No screen saver on the bus: a video plays as always, and says so at most once.
void TestDesktopBus::noScreenSaverNoTrouble()
{
    // Not through startQuiveraWith(), which forwards the error output; here it has to stay
    // readable for the count at the end.
    quivera_ = std::make_unique<QProcess>();
    startQuivera(*quivera_, {testMediaPath(QStringLiteral("seek.mp4")), testMediaPath(QStringLiteral("video.mp4"))},
                 quiveraEnvironment(home_->path(), bus_->address()), home_->path());
    QVERIFY(quivera_->waitForStarted(10000));
    // This also waits for the program to appear on the bus, as playerctl has no status to print
    // before that.
    QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Playing"), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(advancing(), 20000);
    playerctl({"pause"});
    QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Paused"), 20000);
    playerctl({"play"});
    QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Playing"), 20000);
    // Starting, resuming and moving to a second video each give the program an occasion to ask for
    // an inhibit, and so to repeat its message.
    playerctl({"next"});
    QTRY_COMPARE(title(), QStringLiteral("video.mp4"));
    QVERIFY(quitOverTheBus());
    QVERIFY(quivera_->waitForFinished(20000));
    QCOMPARE(quivera_->exitCode(), 0);
    const QString output = QString::fromUtf8(quivera_->readAllStandardError());
    // Counts the words over the whole run, so exactly one mention passes.
    QCOMPARE(output.count(QStringLiteral("screen saver")), 1);
}

// The test shows no window, but it needs the event loop of a QCoreApplication for its signals and
// bus calls.
QTEST_GUILESS_MAIN(TestDesktopBus)
#include "tst_desktopbus.moc"

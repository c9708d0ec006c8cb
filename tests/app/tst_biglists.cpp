// Ten thousand files given at start and handed to a running Quivera by later starts: listed in
// order, the first one playing, the window answering key presses while they arrive, and a
// hand-over the running instance cannot take in time loses nothing.
//
// The test process is the running Quivera, on a session bus of its own; later starts are the
// real program. Key presses come from another thread, as the X server's do, so their delay is
// the time the main thread took to get to them.

#include "app/quiveraapp.h"
#include "core/playerstore.h"
#include "diagnostics/quiverarun.h"
#include "support/keypresser.h"
#include "support/testmedia.h"

#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>
#include <mutex>

namespace {

// tools/big-lists.sh runs longer lists.
const int bigList = qEnvironmentVariableIntValue("QUIVERA_BIG_LIST") > 0
                        ? qEnvironmentVariableIntValue("QUIVERA_BIG_LIST")
                        : 10000;
constexpr int timeout = 60000;
// The goal is 100 ms (bench/ measures it); this only catches a window that stops answering.
constexpr double answerLimitMs = 1000;

// M (mute) in the main window, the one key every test here presses.
KeyPresser pressMute(QuiveraApp& app)
{
    return KeyPresser(
        Qt::Key_M, [&app]() -> QWidget* { return app.mainWindow(); },
        [&app] { return app.store().muted(); });
}

// A folder of `count` short names ("000000.mp3", ...), links to one real file, in order.
QStringList makeFolder(const QTemporaryDir& dir, int count, const QString& target)
{
    QStringList names;
    names.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("%1.mp3").arg(i, 6, 10, QLatin1Char('0'));
        if (!QFile::link(target, dir.filePath(name)))
            return {};
        names.append(name);
    }
    return names;
}

QList<QUrl> urlsOf(const QTemporaryDir& dir, const QStringList& names)
{
    QList<QUrl> urls;
    urls.reserve(names.size());
    for (const QString& name : names)
        urls.append(QUrl::fromLocalFile(dir.filePath(name)));
    return urls;
}

// The playlist from `from` on holds exactly `urls`, in order.
bool listedInOrder(const Playlist& playlist, qsizetype from, const QList<QUrl>& urls)
{
    if (playlist.items.size() != from + urls.size())
        return false;
    for (qsizetype i = 0; i < urls.size(); ++i) {
        if (playlist.items.at(from + i).url != urls.at(i))
            return false;
    }
    return true;
}

} // namespace

class TestBigLists : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void tenThousandAtStart();
    void tenThousandHandedToTheRunningInstance();
    void aHandOverThatIsNotTakenInTimeOpensItsOwnWindow();
    void aHandOverCutShortSaysHowFarItGot();

private:
    // This process as the running Quivera, playing a short clip.
    void startRunningInstance();
    // Starts the real program with `arguments` in `folder`.
    void startSecond(QProcess& second, const QStringList& arguments, const QString& folder);

    std::unique_ptr<SettingsSandbox> settings_;
    std::unique_ptr<QuiveraApp> app_;
    std::unique_ptr<QTemporaryDir> secondHome_;
};

void TestBigLists::init()
{
    settings_ = std::make_unique<SettingsSandbox>();
}

void TestBigLists::cleanup()
{
    app_.reset();
    settings_.reset();
    secondHome_.reset();
}

void TestBigLists::startRunningInstance()
{
    app_ = std::make_unique<QuiveraApp>(QStringList{"quivera", testMediaPath("audio.mp3")});
    QCOMPARE(app_->claimSessionBus(), SingleInstance::Role::Primary);
    app_->start();
    QVERIFY(QTest::qWaitForWindowExposed(app_->mainWindow()));
    QTRY_VERIFY_WITH_TIMEOUT(app_->store().isPlaying(), timeout);
}

void TestBigLists::startSecond(QProcess& second, const QStringList& arguments,
                               const QString& folder)
{
    secondHome_ = std::make_unique<QTemporaryDir>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), secondHome_->path());
    second.setProcessEnvironment(environment);
    second.setWorkingDirectory(folder);
    second.start(QStringLiteral(QUIVERA_BINARY), arguments);
    QVERIFY(second.waitForStarted(10000));
}

void TestBigLists::tenThousandAtStart()
{
    QTemporaryDir dir;
    const QStringList names = makeFolder(dir, bigList, testMediaPath("audio.mp3"));
    QCOMPARE(names.size(), bigList);
    QStringList arguments{QStringLiteral("quivera")};
    for (const QString& name : names)
        arguments.append(dir.filePath(name));

    app_ = std::make_unique<QuiveraApp>(arguments);
    KeyPresser keys = pressMute(*app_);
    QElapsedTimer clock;
    clock.start();
    // The list is filled as the window is made, before it can take a key press.
    app_->start();
    const qint64 started = clock.elapsed();
    keys.start();
    QVERIFY(QTest::qWaitForWindowExposed(app_->mainWindow()));
    const qint64 shown = clock.elapsed();
    PlayerStore& store = app_->store();
    QTRY_VERIFY_WITH_TIMEOUT(store.playlist().items.size() == bigList, timeout);
    const qint64 listed = clock.elapsed();
    QTRY_VERIFY_WITH_TIMEOUT(store.isPlaying(), timeout);
    QTest::qWait(300);
    keys.stop();
    qInfo("%d files at start: window made and list filled in %lld ms, window on screen after "
          "%lld ms, all listed after %lld ms, playing after %lld ms",
          bigList, started, shown, listed, clock.elapsed());
    keys.report("from then on");

    QVERIFY(listedInOrder(store.playlist(), 0, urlsOf(dir, names)));
    QCOMPARE(store.playlist().currentID, store.playlist().items.first().id);
    QVERIFY(keys.toggles() > 0);
    QVERIFY2(keys.longestMs() < answerLimitMs,
             qPrintable(QStringLiteral("a key press waited %1 ms").arg(keys.longestMs())));
}

// A later start hands its ten thousand files over (by their short names: the command line of
// one start holds them) in several calls; the running instance lists them after what it had,
// plays the first of them, and answers keys meanwhile.
void TestBigLists::tenThousandHandedToTheRunningInstance()
{
    startRunningInstance();
    PlayerStore& store = app_->store();
    const qsizetype before = store.playlist().items.size();
    QTemporaryDir dir;
    const QStringList names = makeFolder(dir, bigList, testMediaPath("audio.mp3"));
    QCOMPARE(names.size(), bigList);
    int arrivals = 0;
    connect(&store, &PlayerStore::playlistChanged, this, [&, size = before]() mutable {
        if (store.playlist().items.size() > size)
            ++arrivals;
        size = store.playlist().items.size();
    });

    KeyPresser keys = pressMute(*app_);
    QProcess second;
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    QElapsedTimer clock;
    clock.start();
    keys.start();
    startSecond(second, names, dir.path());
    // This event loop keeps running, so the D-Bus calls are answered.
    QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, timeout);
    const qint64 handedOver = clock.elapsed();
    QTRY_VERIFY_WITH_TIMEOUT(store.isPlaying() && store.playlist().currentID ==
                                                      store.playlist().items.value(before).id,
                             timeout);
    QTest::qWait(300);
    keys.stop();
    qInfo("%d files handed over in %d calls: the second start exited after %lld ms", bigList,
          arrivals, handedOver);
    keys.report("while they arrived");

    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QVERIFY2(arrivals > 1, "handed over in one call");
    QVERIFY(listedInOrder(store.playlist(), before, urlsOf(dir, names)));
    QVERIFY(keys.toggles() > 0);
    QVERIFY2(keys.longestMs() < answerLimitMs,
             qPrintable(QStringLiteral("a key press waited %1 ms").arg(keys.longestMs())));
}

// The running instance is busy past the hand-over's patience: the later start opens its
// files in a window of its own and says why, and the running instance, once free again, does
// not take them too.
void TestBigLists::aHandOverThatIsNotTakenInTimeOpensItsOwnWindow()
{
    startRunningInstance();
    const Playlist before = app_->store().playlist();
    QProcess second;
    startSecond(second, {testMediaPath("seek.mp4"), testMediaPath("video.mp4")}, QDir::tempPath());
    // No event loop here: the calls wait unanswered. The start gives up on them, opens its own
    // window and plays there.
    QElapsedTimer clock;
    clock.start();
    QString said;
    while (!said.contains(QLatin1Char('\n')) && clock.elapsed() < timeout &&
           second.state() == QProcess::Running) {
        second.waitForReadyRead(100);
        said += QString::fromLocal8Bit(second.readAllStandardError());
    }
    const qint64 gaveUp = clock.elapsed();
    QProcess windows;
    const auto ownWindow = [&] {
        windows.start(QStringLiteral("xdotool"),
                      {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                       QStringLiteral("--pid"), QString::number(second.processId()),
                       QStringLiteral("--name"), QStringLiteral("^Quivera$")});
        windows.waitForFinished(5000);
        return !windows.readAllStandardOutput().trimmed().isEmpty();
    };
    bool windowShown = false;
    while (!(windowShown = ownWindow()) && clock.elapsed() < timeout)
        QThread::msleep(100);
    qInfo("the later start gave up after %lld ms", gaveUp);
    QVERIFY2(said.contains(QStringLiteral("no respondió a tiempo; se abren 2 archivos en otra "
                                          "ventana")),
             qPrintable(said));
    QVERIFY2(windowShown, "the later start has no window of its own");
    QCOMPARE(second.state(), QProcess::Running);

    // Free again: the late call is refused, nothing is opened twice.
    QTest::qWait(1000);
    QCOMPARE(app_->store().playlist(), before);
    second.terminate();
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitCode(), 0);
}

// The running instance takes two calls and then is busy: the hand-over answers that the first
// thousand files were taken, so the later start opens the rest itself; the call that waited
// past its deadline is refused when its turn finally comes, so nothing is opened twice.
void TestBigLists::aHandOverCutShortSaysHowFarItGot()
{
    const QString appId = QStringLiteral("io.github.quivera.BusyTest");
    QThread serverThread;
    serverThread.start();
    QObject* server = new QObject; // deleted on its thread below
    std::mutex mutex;
    QList<QUrl> taken;
    int calls = 0;
    const auto take = [&](const QList<QUrl>& urls) {
        int call = 0;
        {
            std::lock_guard lock(mutex);
            taken.append(urls);
            call = ++calls;
        }
        // Busy while it opens the second call's files, after answering it: the next call
        // waits behind this. (Queued from here instead, the busy spell came too late when the
        // next call had already arrived, and that call was answered in time.)
        if (call == 2)
            QThread::msleep(2000);
    };
    // A connection of its own, as another process has: calls on one connection to itself
    // are delivered directly, without timeouts.
    QDBusConnection bus = QDBusConnection::connectToBus(
        qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("busy-instance"));
    QVERIFY(bus.isConnected());
    new ApplicationAdaptor(server, SingleInstance::Handlers{{}, take, take, {}}, bus);
    server->moveToThread(&serverThread);
    const auto teardown = qScopeGuard([&] {
        bus.unregisterService(appId);
        bus.unregisterObject(SingleInstance::objectPath);
        QMetaObject::invokeMethod(server, [server] { delete server; },
                                  Qt::BlockingQueuedConnection);
        serverThread.quit();
        serverThread.wait();
        QDBusConnection::disconnectFromBus(QStringLiteral("busy-instance"));
    });
    QVERIFY(bus.registerObject(SingleInstance::objectPath, server));
    QVERIFY(bus.registerService(appId));

    QList<QUrl> files;
    for (int i = 0; i < 1200; ++i)
        files.append(QUrl::fromLocalFile(QStringLiteral("/nowhere/%1.mp4").arg(i)));
    const qsizetype handed = SingleInstance::handOver(appId, files, 300, 500);
    QCOMPARE(handed, qsizetype(1000));
    QThread::msleep(3000); // the busy spell ends and the late call gets its turn
    {
        std::lock_guard lock(mutex);
        QCOMPARE(taken, files.mid(0, 1000));
    }

}

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    // Other tests own the application id on the rig's bus.
    PrivateBus bus;
    if (bus.address().isEmpty())
        qFatal("no session bus of the test's own");
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    TestBigLists test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_biglists.moc"

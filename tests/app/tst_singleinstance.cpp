#include "app/quiveraapp.h"
#include "core/playerstore.h"
#include "support/testmedia.h"

#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

// The test process is the running Quivera; the real program is started a second time.
class TestSingleInstance : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void secondStartHandsItsFilesOver();
    void secondStartWithoutFilesOnlyActivates();
    void withoutSessionBusEachStartRunsAlone();
    void aDiagnosticsStartRunsItself();
    void aStormOfStartsListsEveryFileOnce_data();
    void aStormOfStartsListsEveryFileOnce();
    // Last: the running instance quits.
    void aStartWhileTheFirstQuitsRunsOnItsOwn();

private:
    // Runs the program and lets this process's event loop answer it over D-Bus meanwhile.
    int runSecondStart(
        const QStringList& arguments, qint64* elapsedMs,
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

    std::unique_ptr<SettingsSandbox> settings_;
    std::unique_ptr<QuiveraApp> app_;
};

void TestSingleInstance::initTestCase()
{
    if (!QDBusConnection::sessionBus().isConnected())
        QSKIP("needs a session bus (run inside tools/rig.sh)");
    settings_ = std::make_unique<SettingsSandbox>();
    app_ = std::make_unique<QuiveraApp>(QStringList{"quivera", testMediaPath("audio.mp3")});
    QCOMPARE(app_->claimSessionBus(), SingleInstance::Role::Primary);
    app_->start();
    QVERIFY(QTest::qWaitForWindowExposed(app_->mainWindow()));
    QTRY_VERIFY_WITH_TIMEOUT(app_->store().isPlaying(), 20000);
}

void TestSingleInstance::cleanupTestCase()
{
    app_.reset();
}

int TestSingleInstance::runSecondStart(const QStringList& arguments, qint64* elapsedMs,
                                       const QProcessEnvironment& environment)
{
    QProcess second;
    second.setProcessEnvironment(environment);
    second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    second.start(QStringLiteral(QUIVERA_BINARY), arguments);
    if (!second.waitForStarted(10000))
        return -1;
    // qWait keeps this process's event loop running, so the D-Bus call gets its answer.
    QDeadlineTimer deadline(20000);
    while (second.state() != QProcess::NotRunning && !deadline.hasExpired())
        QTest::qWait(20);
    if (second.state() != QProcess::NotRunning) {
        second.kill();
        second.waitForFinished();
        return -2;
    }
    *elapsedMs = clock.elapsed();
    return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -3;
}

void TestSingleInstance::secondStartHandsItsFilesOver()
{
    PlayerStore& store = app_->store();
    const qsizetype before = store.playlist().items.size();
    qint64 elapsed = 0;
    const int status = runSecondStart({testMediaPath("seek.mp4")}, &elapsed);
    QCOMPARE(status, 0);
    qInfo("second start handed over and exited after %lld ms", elapsed);

    // Appended and playing here, whatever played before.
    QTRY_COMPARE_WITH_TIMEOUT(store.playlist().items.size(), before + 1, 5000);
    QCOMPARE(store.playlist().items.last().url, testMediaUrl("seek.mp4"));
    QCOMPARE(store.playlist().currentID, store.playlist().items.last().id);
    QTRY_VERIFY_WITH_TIMEOUT(store.hasVideo(), 20000);
}

void TestSingleInstance::secondStartWithoutFilesOnlyActivates()
{
    PlayerStore& store = app_->store();
    const Playlist before = store.playlist();
    app_->mainWindow()->hide();
    qint64 elapsed = 0;
    QCOMPARE(runSecondStart({}, &elapsed), 0);
    QTRY_VERIFY(app_->mainWindow()->isVisible());
    QCOMPARE(store.playlist(), before);
}

void TestSingleInstance::withoutSessionBusEachStartRunsAlone()
{
    // Without a bus the program cannot hand over, so it runs; the open verification makes it
    // quit by itself after playing the file.
    QTemporaryDir results;
    const QString result = results.filePath("verify.json");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + results.filePath("no-bus"));
    qint64 elapsed = 0;
    const int status = runSecondStart({"--verify-open", result, testMediaPath("video.mp4")},
                                      &elapsed, environment);
    QCOMPARE(status, 0);
    QVERIFY2(QFile::exists(result), "the lone instance ran its open verification");
    // And the running instance got nothing from it.
    QVERIFY(app_->store().playlist().items.last().url != testMediaUrl("video.mp4"));
}

void TestSingleInstance::aDiagnosticsStartRunsItself()
{
    // A self-test checks the process it runs in: handing it over would report success without
    // running anything.
    QTemporaryDir folder;
    const QString samples = folder.filePath("samples");
    QVERIFY(QDir().mkpath(samples));
    const QString report = folder.filePath("report.json");
    const Playlist before = app_->store().playlist();
    qint64 elapsed = 0;
    QCOMPARE(runSecondStart({"--self-test", samples, report, "--no-window-tests"}, &elapsed), 0);
    QVERIFY2(QFile::exists(report), "the second start ran its own self-test");
    QCOMPARE(app_->store().playlist(), before);
}

void TestSingleInstance::aStormOfStartsListsEveryFileOnce_data()
{
    QTest::addColumn<bool>("playing");
    QTest::newRow("while a file plays") << true;
    QTest::newRow("with nothing playing") << false;
}

// Thirty starts at once, as a file manager does with "open with" on a selection: every one
// hands its file over and exits, none opens a window of its own, and each file is listed once.
void TestSingleInstance::aStormOfStartsListsEveryFileOnce()
{
    QFETCH(bool, playing);
    PlayerStore& store = app_->store();
    if (playing) {
        store.add({testMediaUrl("audio.mp3")}, true);
        QTRY_VERIFY_WITH_TIMEOUT(store.isPlaying(), 20000);
    } else {
        store.stop();
    }
    QTemporaryDir folder;
    constexpr int starts = 30;
    QList<QUrl> expected;
    std::vector<std::unique_ptr<QProcess>> seconds;
    for (int i = 0; i < starts; ++i) {
        const QString path = folder.filePath(QStringLiteral("tormenta-%1.mp3").arg(i));
        QVERIFY(QFile::link(testMediaPath("audio.mp3"), path));
        expected.append(QUrl::fromLocalFile(path));
    }
    for (int i = 0; i < starts; ++i) {
        auto second = std::make_unique<QProcess>();
        second->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        second->start(QStringLiteral(QUIVERA_BINARY), {expected.at(i).toLocalFile()});
        seconds.push_back(std::move(second));
    }
    // A hang detector: thirty starts take a few seconds on a loaded machine.
    QDeadlineTimer deadline(180000);
    const auto running = [&] {
        return std::any_of(seconds.begin(), seconds.end(),
                           [](const auto& p) { return p->state() != QProcess::NotRunning; });
    };
    while (running() && !deadline.hasExpired())
        QTest::qWait(20);
    for (const auto& second : seconds) {
        if (second->state() != QProcess::NotRunning) {
            second->kill();
            second->waitForFinished();
        }
    }
    for (int i = 0; i < starts; ++i) {
        QCOMPARE(seconds.at(i)->exitStatus(), QProcess::NormalExit);
        QVERIFY2(seconds.at(i)->exitCode() == 0,
                 qPrintable(QStringLiteral("start %1 opened a window of its own").arg(i)));
    }
    // The files arrive in a later turn of the event loop than the answers.
    const auto listed = [&] {
        int count = 0;
        for (const PlaylistItem& item : store.playlist().items)
            count += expected.contains(item.url);
        return count;
    };
    QTRY_COMPARE_WITH_TIMEOUT(listed(), starts, 20000);
    for (const QUrl& url : expected) {
        const auto& items = store.playlist().items;
        QCOMPARE(std::count_if(items.begin(), items.end(),
                               [&](const PlaylistItem& item) { return item.url == url; }),
                 1);
    }
}

// A quitting Quivera lets go of the name at once (it refuses calls still on their way), so a
// start in the meantime runs on its own instead of handing its files to a program that ends.
void TestSingleInstance::aStartWhileTheFirstQuitsRunsOnItsOwn()
{
    PlayerStore& store = app_->store();
    store.add({testMediaUrl("audio.mp3")}, true);
    QTRY_VERIFY_WITH_TIMEOUT(store.isPlaying(), 20000);
    QuiveraApp::quitApplication();
    QVERIFY(app_->isQuitting());
    QVERIFY(!SingleInstance::isServed(QStringLiteral(QUIVERA_APP_ID)));

    QTemporaryDir results;
    const QString result = results.filePath("verify.json");
    qint64 elapsed = 0;
    QCOMPARE(runSecondStart({"--verify-open", result, testMediaPath("video.mp4")}, &elapsed), 0);
    QVERIFY2(QFile::exists(result), "the second start ran on its own");
    QVERIFY(store.playlist().items.last().url != testMediaUrl("video.mp4"));
    QVERIFY(!store.isPlaying());
}

QTEST_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"

// End-to-end: the real program's open verification under the rig. The file under test reaches
// the program only the way the desktop hands it over: as a start argument, or through a second
// start that passes it to the running instance on D-Bus.

#include "quiverarun.h"
#include "support/testmedia.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Content that does not parse gives an empty object, which then fails the key comparison in
// checkResult().
QJsonObject readResult(const QString& path)
{
    return QJsonDocument::fromJson(fileBytes(path)).object();
}

// A failed check leaves only this helper, and the caller goes on. The tests therefore call it as
// their last step.
void checkResult(const QJsonObject& result, bool opened, const QStringList& files,
                 bool decodedVideo)
{
    QStringList keys = result.keys();
    keys.sort();
    QCOMPARE(keys, (QStringList{"decodedVideo", "files", "openedBySystem"}));
    QCOMPARE(result.value("openedBySystem"), QJsonValue(opened));
    QCOMPARE(result.value("files").toArray(), QJsonArray::fromStringList(files));
    // Has to come before the toInt() checks: toInt() gives 0 for a missing or non-numeric value,
    // which would pass as "no video decoded".
    QVERIFY(result.value("decodedVideo").isDouble());
    if (decodedVideo)
        QVERIFY(result.value("decodedVideo").toInt() > 0);
    else
        QCOMPARE(result.value("decodedVideo").toInt(), 0);
}

} // namespace

class TestVerifyOpen : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        QVERIFY2(QFileInfo::exists(testMediaPath(QStringLiteral("video.mp4"))),
                 "generate the test media first (target test_media)");
    }

    void fileGivenAtStart_data()
    {
        QTest::addColumn<QString>("media");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("decodedVideo");
        QTest::newRow("video") << "video.mp4"
                               << "clip.mp4" << true;
        // An audio file must be reported as opened while its count of decoded pictures stays 0.
        QTest::newRow("audio") << "audio.mp3"
                               << "clip.mp3" << false;
        QTest::newRow("spaces and accents") << "video.webm"
                                            << "mi vídeo ñ.webm" << true;
    }

    void fileGivenAtStart()
    {
        QFETCH(QString, media);
        QFETCH(QString, name);
        QFETCH(bool, decodedVideo);
        // Each test starts its own bus, so no instance from another test can be running there and
        // take the file.
        PrivateBus bus;
        QVERIFY(!bus.address().isEmpty());
        QTemporaryDir work;
        QVERIFY(QFile::copy(testMediaPath(media), work.filePath(name)));
        const QString out = work.filePath("result.json");

        // The name is relative and is found because the program starts in the work folder. It
        // follows the result path, which is the one value --verify-open takes, so it counts as a
        // file to open.
        const QuiveraResult run = runQuivera(
            {"--verify-open", out, name},
            quiveraEnvironment(work.filePath("config"), bus.address()), work.path(), 60'000);
        QVERIFY2(run.finished, "the open verification did not quit by itself");
        QCOMPARE(run.exitStatus, QProcess::NormalExit);
        QCOMPARE(run.exitCode, 0);
        // The result lists the bare file name, without the folder.
        checkResult(readResult(out), true, {name}, decodedVideo);
    }

    void noFileOpened()
    {
        PrivateBus bus;
        QTemporaryDir work;
        const QString out = work.filePath("result.json");
        // No file follows the result path and nothing else is started on this bus, so the wait
        // runs out.
        const QuiveraResult run = runQuivera(
            {"--verify-open", out}, quiveraEnvironment(work.filePath("config"), bus.address()),
            work.path(), 60'000);
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);
        // It gives the desktop its 10 s to hand a file over before answering.
        QVERIFY2(run.elapsedMs >= 9'500, qPrintable(QString::number(run.elapsedMs)));
        // The result is still written with all three keys: not opened, an empty list and a count
        // of 0.
        checkResult(readResult(out), false, {}, false);
    }

    void fileHandedOverOnDBus()
    {
        PrivateBus bus;
        QVERIFY(!bus.address().isEmpty());
        QTemporaryDir work;
        QVERIFY(QFile::copy(testMediaPath("video.mp4"), work.filePath("clip.mp4")));
        const QString out = work.filePath("result.json");
        const QProcessEnvironment env = quiveraEnvironment(work.filePath("config"), bus.address());

        QProcess first;
        QElapsedTimer clock;
        // Started before the process, and later passed to finishQuivera() with it.
        clock.start();
        startQuivera(first, {"--verify-open", out}, env, work.path());
        QVERIFY(first.waitForStarted(10'000));

        // Hand the file over only once the first instance serves the application id.
        QDBusConnection probe =
            QDBusConnection::connectToBus(bus.address(), QStringLiteral("verify-open-probe"));
        QVERIFY(probe.isConnected());
        // Polls for at most 8 s, which is less than the 10 s the first instance waits for a file.
        // A start before the name is registered could become an instance of its own instead of
        // handing the file over.
        QTRY_VERIFY_WITH_TIMEOUT(
            probe.interface()->isServiceRegistered(QStringLiteral(QUIVERA_APP_ID)).value(), 8'000);

        // Uses the same environment, and so the same bus, as the first start. It has to exit on
        // its own with code 0 while the first instance goes on to play the file.
        const QuiveraResult second = runQuivera({"clip.mp4"}, env, work.path(), 30'000);
        QVERIFY2(second.finished, "the second start did not hand over and exit");
        QCOMPARE(second.exitCode, 0);

        // Only now is the first process awaited: it ends after it has received the file and
        // written the result.
        const QuiveraResult result = finishQuivera(first, 60'000, clock);
        // Qt keeps a named connection open until it is disconnected by name, even when the local
        // object is gone.
        QDBusConnection::disconnectFromBus(QStringLiteral("verify-open-probe"));
        QVERIFY(result.finished);
        QCOMPARE(result.exitCode, 0);
        // The file was never an argument of the first instance, so its name in the result shows
        // that it came over D-Bus, and the count above 0 shows that it was played.
        checkResult(readResult(out), true, {"clip.mp4"}, true);
    }
};

QTEST_GUILESS_MAIN(TestVerifyOpen)
#include "tst_verifyopen.moc"

// End-to-end: the real program's self-test under the rig, on the generated media.

#include "quiverarun.h"
#include "support/bytenames.h"
#include "support/testmedia.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

// The 16 keys of a run that has window tests, a control clip and a broken file. They are not in
// alphabetical order, so tests sort a copy before comparing it with sortedKeys().
const QStringList allControlKeys{
    "enterFullscreen", "exitFullscreen", "pause",    "pauseClockStable",
    "resume",          "seek",           "volume",   "mute",
    "unmute",          "next",           "previous", "advanceAtEnd",
    "reorder",         "removeCurrent",  "clear",    "invalidFileError"};

// Works on its own copy of the list. It leaves the 14 keys expected under --no-window-tests.
QStringList withoutWindowKeys(QStringList keys)
{
    keys.removeAll(QStringLiteral("enterFullscreen"));
    keys.removeAll(QStringLiteral("exitFullscreen"));
    return keys;
}

// Decides which checks a record gets: a snapshot for video, none for the rest. The suffix is
// lower-cased, so "x.MP4" counts as video. A new video type among the generated samples has to be
// added here.
bool isVideoName(const QString& name)
{
    static const QSet<QString> video{"mp4", "webm", "mkv", "mov", "avi", "ogv"};
    return video.contains(QFileInfo(name).suffix().toLower());
}

// Content that is no valid JSON object gives an empty object. Tests that check isEmpty() first can
// then show the program's error output instead of a row of missing keys.
QJsonObject readJsonObject(const QString& path)
{
    return QJsonDocument::fromJson(fileBytes(path)).object();
}

QStringList sortedKeys(const QJsonObject& object)
{
    QStringList keys = object.keys();
    keys.sort();
    return keys;
}

// A record without "file" adds an empty name and is not skipped, so it shows up as a difference in
// the comparison.
QStringList fileNames(const QJsonArray& formats)
{
    QStringList names;
    for (const QJsonValue& record : formats)
        names << record.toObject().value(QStringLiteral("file")).toString();
    return names;
}

// The samples a folder holds, as a user would pick them: no hidden files, no broken ones, in
// byte order of their names.
QStringList expectedSamples(const QString& folder)
{
    // Lists the folder without using the program's own discovery, so the two can be held against
    // each other. Hidden entries are asked for and then removed by name, which keeps the rule in
    // one visible place.
    QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    names.removeIf([](const QString& n) { return n.startsWith('.') || n.startsWith("invalid"); });
    // QDir sorts without regard to case by default and would put "a.mp4" before "B.mov". By bytes,
    // 'B' (42) comes before 'a' (61).
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
    return names;
}

// QFile::copy() does not overwrite and returns false when the target exists, so the folder should
// come from freshFolder().
bool copyInto(const QString& mediaName, const QString& folder, const QString& newName)
{
    return QFile::copy(testMediaPath(mediaName), QDir(folder).filePath(newName));
}

} // namespace

class TestSelfTest : public QObject {
    Q_OBJECT

private:
    // Shared by all tests of the class, which stay apart by using different tags for their
    // folders.
    QTemporaryDir dir_;
    PrivateBus bus_;

    // Each run gets the same configuration folder and the same private bus, so runs have to follow
    // one another.
    QProcessEnvironment env() const
    {
        return quiveraEnvironment(dir_.filePath(QStringLiteral("config")), bus_.address());
    }

    // A fresh output folder for one run; the report path inside it.
    QString freshReportPath(const QString& tag)
    {
        const QString out = dir_.filePath(tag);
        // Tags are reused: the three rows of emptyOrMissingFolder() all write to "empty". Without
        // the removal, a report left by one row could pass for the result of the next.
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        return QDir(out).filePath(QStringLiteral("report.json"));
    }

    // Like freshReportPath(), but for sample folders. "empty-samples" is used by two tests and has
    // to be empty each time.
    QString freshFolder(const QString& tag)
    {
        const QString folder = dir_.filePath(tag);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        return folder;
    }

private slots:
    // When a check fails here, Qt Test runs none of the tests below, so missing media gives one
    // clear message instead of many failed runs.
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        QVERIFY2(!bus_.address().isEmpty(), "no private session bus");
        QVERIFY2(QFileInfo::exists(testMediaPath(QStringLiteral("samples"))),
                 "generate the test media first (target test_media)");
    }

    void fullRunOnGeneratedSamples_data()
    {
        QTest::addColumn<bool>("windowTests");
        QTest::newRow("with window tests") << true;
        QTest::newRow("--no-window-tests") << false;
    }

    void fullRunOnGeneratedSamples()
    {
        QFETCH(bool, windowTests);
        const QString samples = testMediaPath(QStringLiteral("samples"));
        // Each row has its own output folder, so neither row's snapshots can stand in for the
        // other's.
        const QString report = freshReportPath(windowTests ? "full" : "full-nowin");
        QStringList args{QStringLiteral("--self-test"), samples, report};
        if (!windowTests)
            args << QStringLiteral("--no-window-tests");

        // The program has to end by itself within 240 s; that is checked first, because the exit
        // code and report mean little otherwise.
        const QuiveraResult run = runQuivera(args, env(), dir_.path(), 240'000);
        qInfo("self-test run on the generated samples took %.1f s", run.elapsedMs / 1000.0);
        QVERIFY2(run.finished, "the self-test did not quit by itself");
        // Only the end of the error output is shown, where the last messages before a crash are.
        QVERIFY2(run.exitStatus == QProcess::NormalExit, qPrintable(run.standardError.right(3000)));
        QCOMPARE(run.exitCode, 0);

        const QJsonObject result = readJsonObject(report);
        QVERIFY2(!result.isEmpty(), qPrintable(run.standardError));
        QCOMPARE(sortedKeys(result), (QStringList{"allPassed", "changeset", "controls", "formats",
                                                  "libVLC", "platform"}));
        QVERIFY(!result.value("platform").toString().isEmpty());
        QVERIFY(result.value("libVLC").toString().startsWith("3."));

        const QJsonArray formats = result.value("formats").toArray();
        // Compares names and order in one step; a sample that was skipped, doubled or out of place
        // makes the lists differ.
        QCOMPARE(fileNames(formats), expectedSamples(samples));
        // The comparison above would also hold for a folder with too few files, since both lists
        // come from the same folder. The lower bound catches incomplete test media.
        QVERIFY(formats.size() >= 12);
        for (const QJsonValue& value : formats) {
            const QJsonObject record = value.toObject();
            const QString name = record.value("file").toString();
            // The whole record serves as the failure message, so the other figures of the failing
            // sample are visible too.
            const QByteArray context = QJsonDocument(record).toJson(QJsonDocument::Compact);
            // Comparing with a JSON true also rejects a missing key or the text "true"; toBool()
            // would hide the difference.
            QVERIFY2(record.value("pass") == QJsonValue(true), context.constData());
            QVERIFY2(record.value("started") == QJsonValue(true), context.constData());
            QVERIFY2(record.value("elapsed").toDouble() > 0.4, context.constData());
            if (isVideoName(name)) {
                QVERIFY2(record.value("snapshot") == QJsonValue(true), context.constData());
                // The image is looked up next to the report. A missing or unreadable file gives a
                // null image of width 0, so the width check also covers whether the snapshot
                // exists.
                const QImage frame(QFileInfo(report).dir().filePath("frame-" + name + ".png"));
                QCOMPARE(frame.width(), 640);
            } else {
                // For a sample without video the key must be absent, not false.
                QVERIFY2(!record.contains("snapshot"), context.constData());
                QVERIFY2(record.value("decodedVideo").toInt() == 0, context.constData());
            }
        }

        const QJsonObject controls = result.value("controls").toObject();
        const QStringList keys = windowTests ? allControlKeys : withoutWindowKeys(allControlKeys);
        QStringList expectedKeys = keys;
        expectedKeys.sort();
        QCOMPARE(sortedKeys(controls), expectedKeys);
        // Goes through the keys one at a time so that the message names the control that failed.
        for (const QString& key : keys)
            QVERIFY2(controls.value(key) == QJsonValue(true), qPrintable(key));
        QCOMPARE(result.value("allPassed"), QJsonValue(true));

        QCOMPARE(fileBytes(report + ".trace"), QByteArray("started\n"));
        // The partial file is still there after a complete run and must hold the same records as
        // the final report.
        QCOMPARE(QJsonDocument::fromJson(fileBytes(report + ".partial")).array(), formats);
    }

    void emptyOrMissingFolder_data()
    {
        QTest::addColumn<bool>("missing");
        QTest::addColumn<bool>("windowTests");
        QTest::newRow("empty, --no-window-tests") << false << false;
        QTest::newRow("missing, --no-window-tests") << true << false;
        QTest::newRow("empty, window tests") << false << true;
    }

    void emptyOrMissingFolder()
    {
        QFETCH(bool, missing);
        QFETCH(bool, windowTests);
        QString samples = freshFolder("empty-samples");
        // Nothing in this class may create "no-such-folder": reportInAMissingFolder() relies on
        // its absence as well.
        if (missing)
            samples = dir_.filePath("no-such-folder");
        const QString report = freshReportPath("empty");
        QStringList args{QStringLiteral("--self-test"), samples, report};
        if (!windowTests)
            args << QStringLiteral("--no-window-tests");

        const QuiveraResult run = runQuivera(args, env(), dir_.path(), 60'000);
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);
        const QJsonObject result = readJsonObject(report);
        QVERIFY2(!result.isEmpty(), qPrintable(run.standardError));
        QCOMPARE(result.value("formats").toArray(), QJsonArray());
        // Without samples there is no record to save, so no partial file may appear.
        QVERIFY(!QFileInfo::exists(report + ".partial"));
        const QJsonObject controls = result.value("controls").toObject();
        if (windowTests) {
            // With no control clip and no broken file, only the two window checks are left. They
            // do not need a sample.
            QCOMPARE(sortedKeys(controls), (QStringList{"enterFullscreen", "exitFullscreen"}));
            QCOMPARE(controls.value("enterFullscreen"), QJsonValue(true));
            QCOMPARE(controls.value("exitFullscreen"), QJsonValue(true));
        } else {
            QCOMPARE(controls, QJsonObject());
        }
        // Holds with an empty controls object too: a run in which nothing failed counts as passed.
        QCOMPARE(result.value("allPassed"), QJsonValue(true));
    }

    void hiddenAndBrokenEntriesAreNotSamples()
    {
        const QString samples = freshFolder("mixed");
        QVERIFY(copyInto("seek.mp4", samples, "a.mp4"));
        QVERIFY(copyInto("video.mov", samples, "B.mov"));
        QVERIFY(copyInto("invalid.mp4", samples, "invalid.mp4"));
        // A playable video under an "invalid" name: it must be left out because of its name, not
        // because it fails to play.
        QVERIFY(copyInto("video.mkv", samples, "invalid-old.mkv"));
        QFile junk(QDir(samples).filePath(".DS_Store"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("Bud1");
        junk.close();

        const QString report = freshReportPath("mixed-out");
        const QuiveraResult run = runQuivera({"--self-test", samples, report, "--no-window-tests"},
                                             env(), dir_.path(), 180'000);
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);
        const QJsonObject result = readJsonObject(report);
        // Byte order again: capital 'B' comes before small 'a'.
        QCOMPARE(fileNames(result.value("formats").toArray()), (QStringList{"B.mov", "a.mp4"}));
        // a.mp4 is the control clip, invalid.mp4 the broken file.
        QStringList expectedKeys = withoutWindowKeys(allControlKeys);
        expectedKeys.sort();
        const QJsonObject controls = result.value("controls").toObject();
        QCOMPARE(sortedKeys(controls), expectedKeys);
        QCOMPARE(result.value("allPassed"), QJsonValue(true));
    }

    void upperCaseMp4IsPlayedButNotTheControlClip()
    {
        const QString samples = freshFolder("upper");
        // The content is a normal MP4, so the sample plays; only the upper-case extension keeps it
        // from being the control clip.
        QVERIFY(copyInto("video.mp4", samples, "x.MP4"));
        // A name as users write them: spaces and accents, in the sample and its snapshot.
        const QString accented = QStringLiteral("ñandú vídeo.webm");
        QVERIFY(copyInto("video.webm", samples, accented));
        const QString report = freshReportPath("upper-out");
        const QuiveraResult run = runQuivera({"--self-test", samples, report, "--no-window-tests"},
                                             env(), dir_.path(), 60'000);
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);
        const QJsonObject result = readJsonObject(report);
        const QJsonArray formats = result.value("formats").toArray();
        // 'x' is byte 78, while "ñ" starts with C3 in UTF-8, so the accented name comes second.
        QCOMPARE(fileNames(formats), (QStringList{"x.MP4", accented}));
        for (const QJsonValue& record : formats) {
            QCOMPARE(record.toObject().value("pass"), QJsonValue(true));
            QCOMPARE(record.toObject().value("snapshot"), QJsonValue(true));
        }
        QCOMPARE(QImage(QFileInfo(report).dir().filePath("frame-" + accented + ".png")).width(),
                 640);
        // Not even "invalidFileError" is there, because this folder has no invalid.mp4 either.
        QCOMPARE(result.value("controls").toObject(), QJsonObject());
    }

    // Names that are no UTF-8 are played and reported without losing a byte: each byte that is
    // no text as %XX, "%" itself as %25. The control clip has such a name too.
    void samplesNamedInBytesAreReportedWhole()
    {
        bytenames::Folder samples;
        QVERIFY(samples.isValid());
        // In a C++ literal a \x escape takes in every hex digit that follows. These names work
        // because the next character is 'n', '.', a space or another backslash; a letter from a to
        // f there would change the byte. "#" and "?" are included because they end the path part
        // of a URL when left unescaped.
        const QList<bytenames::Name> names{
            {{}, "canci\xf3n.mp3", QStringLiteral("audio.mp3"), {}},
            {{}, "bad\xff\xfe.mp4", QStringLiteral("seek.mp4"), {}},
            {{}, "100%\xff #1 ?.mp3", QStringLiteral("audio.mp3"), {}},
            {{}, "invalid.mp4", QStringLiteral("invalid.mp4"), {}},
        };
        for (const bytenames::Name& name : names)
            QVERIFY(!bytenames::make(samples.bytes(), name).isEmpty());
        const QString report = freshReportPath("bytes-out");
        const QuiveraResult run =
            runQuivera({"--self-test", samples.path(), report, "--no-window-tests"}, env(),
                       dir_.path(), 180'000);
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);
        const QJsonObject result = readJsonObject(report);
        const QJsonArray formats = result.value("formats").toArray();
        // "100%\xff" becomes "100%25%FF": first the percent sign, then the byte FF. Order follows
        // the bytes of the names: '1', 'b', 'c'.
        QCOMPARE(fileNames(formats),
                 (QStringList{"100%25%FF #1 ?.mp3", "bad%FF%FE.mp4", "canci%F3n.mp3"}));
        for (const QJsonValue& record : formats)
            QVERIFY2(record.toObject().value("pass").toBool(),
                     qPrintable(QJsonDocument(record.toObject()).toJson()));
        // The snapshot uses the same escaped text as the report, so its name is plain ASCII and
        // can be opened through QString.
        QCOMPARE(QImage(QFileInfo(report).dir().filePath("frame-bad%FF%FE.mp4.png")).width(), 640);
        QStringList expectedKeys = withoutWindowKeys(allControlKeys);
        expectedKeys.sort();
        // The full set of 14 keys shows that the control clip was found: "bad\xff\xfe.mp4" is the
        // only candidate, as the other two samples are mp3 files.
        QCOMPARE(sortedKeys(result.value("controls").toObject()), expectedKeys);
        QCOMPARE(result.value("allPassed"), QJsonValue(true));
    }

    void reportInAMissingFolder()
    {
        const QString samples = freshFolder("empty-samples");
        const QString report = dir_.filePath("no-such-folder/report.json");
        const QuiveraResult run = runQuivera({"--self-test", samples, report, "--no-window-tests"},
                                             env(), dir_.path(), 60'000);
        QVERIFY2(run.finished, "the program did not quit after the failed write");
        QCOMPARE(run.exitStatus, QProcess::NormalExit);
        // A report that cannot be written does not change the exit code; the failure shows only in
        // the error output.
        QCOMPARE(run.exitCode, 0);
        // An empty run waits about 1 s; the failed write must not hold it up.
        QVERIFY2(run.elapsedMs < 20'000, qPrintable(QString::number(run.elapsedMs)));
        QVERIFY(!QFileInfo::exists(report));
        // The start marker belongs in the same missing folder, and writing it must not create that
        // folder.
        QVERIFY(!QFileInfo::exists(report + ".trace"));
        QVERIFY2(run.standardError.contains("Diagnostics write failed: "),
                 qPrintable(run.standardError));
    }
};

QTEST_GUILESS_MAIN(TestSelfTest)
#include "tst_selftest.moc"

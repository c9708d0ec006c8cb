/*
 * Checks the files a diagnostics run leaves behind: the report, its ".trace" and ".partial"
 * companions, and the place of the snapshots. Sample records come from record(), pass through the
 * writers into a temporary folder and are read back as raw bytes or parsed JSON. The pass rule is
 * tested twice, directly and through the finished report object. Writers are also pointed at a
 * folder that does not exist, where they must return false and create nothing.
 */
#include "diagnostics/report.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using namespace DiagnosticsReport;

using Controls = QMap<QString, bool>;
// The alias is needed here: the comma in QMap<QString, bool> would split the macro's argument in
// two.
Q_DECLARE_METATYPE(Controls)

namespace {

// Builds a format record with fixed figures, so that tests differ only in name and verdict. The
// verdict is a QJsonValue and not a bool, which lets a row pass text, a number, or Undefined to
// leave the key out.
QJsonObject record(const QString& file, const QJsonValue& pass)
{
    QJsonObject r{{QStringLiteral("file"), file},
                  {QStringLiteral("started"), true},
                  {QStringLiteral("elapsed"), 1.6},
                  {QStringLiteral("decodedVideo"), 40},
                  {QStringLiteral("decodedAudio"), 70},
                  {QStringLiteral("displayedPictures"), 39},
                  {QStringLiteral("playedAudioBuffers"), 69},
                  {QStringLiteral("state"), QStringLiteral("Reproduciendo")}};
    if (!pass.isUndefined())
        r.insert(QStringLiteral("pass"), pass);
    return r;
}

// A file that cannot be opened reads as empty, so a comparison with expected content fails instead
// of stopping here.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Whether the keys appear in this order in the serialised text.
bool inTextOrder(const QByteArray& text, const QStringList& keys)
{
    // Starting at -1 makes the first search begin at byte 0.
    qsizetype last = -1;
    for (const QString& key : keys) {
        // The quotes and the colon belong to the pattern, so a text value equal to a key name is
        // not mistaken for the key. Searching from last + 1 means a key that stands too early is
        // not found: indexOf() then gives -1, which is never above last, and the answer is false.
        const qsizetype at = text.indexOf('"' + key.toUtf8() + "\":", last + 1);
        if (at <= last)
            return false;
        last = at;
    }
    return true;
}

} // namespace

class TestReport : public QObject {
    Q_OBJECT

private slots:
    void allPassedRule_data()
    {
        QTest::addColumn<QJsonArray>("formats");
        QTest::addColumn<Controls>("controls");
        QTest::addColumn<bool>("expected");

        const QJsonValue missing(QJsonValue::Undefined);
        // Nothing exercised means nothing failed, so empty input passes.
        QTest::newRow("nothing exercised") << QJsonArray() << Controls() << true;
        QTest::newRow("all pass") << QJsonArray{record("a", true), record("b", true)}
                                  << Controls{{"pause", true}, {"seek", true}} << true;
        QTest::newRow("one sample fails")
            << QJsonArray{record("a", true), record("b", false)} << Controls() << false;
        QTest::newRow("record without pass")
            << QJsonArray{record("a", missing)} << Controls() << false;
        // Only the JSON value true counts. The text "true" here and the number 1 in the next row
        // fail, just as a missing verdict does.
        QTest::newRow("pass as text")
            << QJsonArray{record("a", QStringLiteral("true"))} << Controls() << false;
        QTest::newRow("pass as number") << QJsonArray{record("a", 1)} << Controls() << false;
        QTest::newRow("one control false")
            << QJsonArray{record("a", true)} << Controls{{"pause", true}, {"mute", false}} << false;
        QTest::newRow("controls only, all true")
            << QJsonArray() << Controls{{"invalidFileError", true}} << true;
    }

    void allPassedRule()
    {
        QFETCH(QJsonArray, formats);
        QFETCH(Controls, controls);
        QFETCH(bool, expected);
        QCOMPARE(allPassed(formats, controls), expected);
        // The field in the report must carry the same verdict as the function, and as a JSON
        // boolean. The three texts do not matter for it and stay empty.
        QCOMPARE(reportObject({QString(), QString(), QString(), formats, controls})
                     .value(QStringLiteral("allPassed")),
                 QJsonValue(expected));
    }

    void reportIsWrittenWithSortedKeys()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("report.json"));
        QFile::remove(path);
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            // 10000 bytes are far more than the new report takes, so any remainder of the old file
            // would follow the JSON and make the parse below fail.
            old.write(QByteArray(10000, 'x')); // replaced, not appended to
        }
        // The controls are given out of order, and "pause" is false, so allPassed must come out
        // false although the only sample passes.
        Contents contents{QStringLiteral("Debian"), QStringLiteral("3.0.24"),
                          QStringLiteral("3.0.24-0"), QJsonArray{record("video.mp4", true)},
                          Controls{{"volume", true}, {"clear", true}, {"pause", false}}};
        // Counts the log calls; a write that succeeds must stay silent.
        int logged = 0;
        QVERIFY(writeReport(path, contents, [&](const QString&) { ++logged; }));
        QCOMPARE(logged, 0);

        const QByteArray text = readAll(path);
        QJsonParseError error;
        const QJsonObject report = QJsonDocument::fromJson(text, &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        // This proves which keys exist, not their order in the file: QJsonObject sorts its keys
        // itself. The order is checked on the text further down.
        QCOMPARE(report.keys(), (QStringList{"allPassed", "changeset", "controls", "formats",
                                             "libVLC", "platform"}));
        QCOMPARE(report.value("allPassed"), QJsonValue(false));
        QCOMPARE(report.value("libVLC").toString(), QStringLiteral("3.0.24"));
        QCOMPARE(report.value("formats").toArray(), contents.formats);

        // Sorted in the text itself, at every level.
        QVERIFY(inTextOrder(text, {"allPassed", "changeset", "controls", "clear", "pause", "volume",
                                   "formats", "decodedAudio", "decodedVideo", "displayedPictures",
                                   "elapsed", "file", "pass", "playedAudioBuffers", "started",
                                   "state", "libVLC", "platform"}));
    }

    void failedWriteLogsTheReason()
    {
        QTemporaryDir dir;
        // The parent folder is not created, which makes opening the file fail.
        const QString path = dir.filePath(QStringLiteral("missing/report.json"));
        QStringList lines;
        QVERIFY(!writeReport(path, Contents{}, [&](const QString& line) { lines << line; }));
        // Exactly one line per failure, made of the fixed prefix and then the reason.
        QCOMPARE(lines.size(), 1);
        const QString prefix = QStringLiteral("Diagnostics write failed: ");
        QVERIFY2(lines.first().startsWith(prefix), qPrintable(lines.first()));
        QVERIFY(lines.first().size() > prefix.size()); // the reason follows
        QVERIFY(!QFile::exists(path));
    }

    void traceIsExactlyTheStartMarker()
    {
        QTemporaryDir dir;
        const QString report = dir.filePath(QStringLiteral("report.json"));
        {
            QFile old(tracePath(report));
            QVERIFY(old.open(QIODevice::WriteOnly));
            // The old content is longer than the marker and already holds it twice, so appending
            // or overwriting without truncating would show.
            old.write("started\nstarted\nleftover");
        }
        QVERIFY(writeTrace(report));
        QCOMPARE(tracePath(report), report + QStringLiteral(".trace"));
        QCOMPARE(readAll(tracePath(report)), QByteArray("started\n"));
        // A second write must leave one marker, not two.
        QVERIFY(writeTrace(report));
        QCOMPARE(readAll(tracePath(report)), QByteArray("started\n"));
    }

    void partialHoldsTheRecordsSoFar()
    {
        QTemporaryDir dir;
        const QString report = dir.filePath(QStringLiteral("report.json"));
        QJsonArray formats{record("a.mp4", true)};
        QVERIFY(writePartial(report, formats));
        // The partial file is a bare JSON array, not an object like the report, so its content can
        // be compared with the records directly.
        QCOMPARE(QJsonDocument::fromJson(readAll(partialPath(report))).array(), formats);
        formats.append(record("b.mov", false));
        // Each call gets the whole list so far and replaces the file. Two arrays one after the
        // other would not parse.
        QVERIFY(writePartial(report, formats));
        const QJsonArray read = QJsonDocument::fromJson(readAll(partialPath(report))).array();
        QCOMPARE(read.size(), 2);
        QCOMPARE(read, formats);
        QCOMPARE(partialPath(report), report + QStringLiteral(".partial"));
    }

    // Both writers report failure by their return value alone and must not create the folder to
    // succeed.
    void writesIntoAMissingFolderFailQuietly()
    {
        QTemporaryDir dir;
        const QString report = dir.filePath(QStringLiteral("missing/report.json"));
        QVERIFY(!writeTrace(report));
        QVERIFY(!writePartial(report, QJsonArray{record("a", true)}));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("missing"))));
    }

    void snapshotSitsNextToTheReport()
    {
        QTemporaryDir dir;
        // The report path below is relative, so the expected absolute path depends on the current
        // folder. The folder "out" does not exist, because only the path is worked out.
        QVERIFY(QDir::setCurrent(dir.path()));
        // The sample's full name stays in the snapshot's name, extension included: "mi vídeo.mp4"
        // gives "frame-mi vídeo.mp4.png". Samples that differ only in extension thus get different
        // snapshots.
        const QString expected =
            QDir(dir.path()).absoluteFilePath(QStringLiteral("out/frame-mi vídeo.mp4.png"));
        QCOMPARE(snapshotPath(QStringLiteral("out/report.json"), QStringLiteral("mi vídeo.mp4")),
                 expected);
    }

    void platformNamesSystemAndKernel()
    {
        const QString text = platformText();
        QVERIFY(text.contains(QSysInfo::prettyProductName()));
        QVERIFY(text.contains(QSysInfo::kernelVersion()));
    }
};

QTEST_GUILESS_MAIN(TestReport)
#include "tst_report.moc"

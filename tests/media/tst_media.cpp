// The generated media are what every playback test stands on: a missing or truncated
// file would show up as a puzzling failure far away, so check them up front.
#include <QDir>
#include <QFileInfo>
#include <QTest>

class TstMedia : public QObject {
    Q_OBJECT

private slots:
    void fileIsThere_data();
    void fileIsThere();
    void samplesFolderHoldsOneFilePerFormat();
};

void TstMedia::fileIsThere_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("minBytes");
    QTest::addColumn<qint64>("maxBytes");

    // Sizes bracket what 3 s at 320x240 and low bitrates give, with room on both sides.
    const qint64 kib = 1024;
    for (const char* name : {"video.mp4", "video.webm", "video.mkv", "video.mov", "video.avi",
                             "video.ogv", "samples/video.webm", "samples/video.mkv",
                             "samples/video.mov", "samples/video.avi", "samples/video.ogv"})
        QTest::newRow(name) << QString::fromLatin1(name) << 20 * kib << 2048 * kib;
    for (const char* name :
         {"audio.mp3", "audio.flac", "audio.ogg", "audio.wav", "audio.opus", "audio.m4a",
          "samples/audio.mp3", "samples/audio.flac", "samples/audio.ogg", "samples/audio.wav",
          "samples/audio.opus", "samples/audio.m4a"})
        QTest::newRow(name) << QString::fromLatin1(name) << 4 * kib << 2048 * kib;
    QTest::newRow("seek.mp4 is longer") << QStringLiteral("seek.mp4") << 150 * kib << 8192 * kib;
    QTest::newRow("long.mp4 lasts three minutes") << QStringLiteral("long.mp4") << 200 * kib
                                                  << 16384 * kib;
    QTest::newRow("long.mp3 lasts three minutes") << QStringLiteral("long.mp3") << 400 * kib
                                                  << 4096 * kib;
    QTest::newRow("minute.mp4 plays a minute")
        << QStringLiteral("minute.mp4") << 300 * kib << 8192 * kib;
    QTest::newRow("minute.mp3 plays a minute")
        << QStringLiteral("minute.mp3") << 150 * kib << 2048 * kib;
    QTest::newRow("samples/video.mp4 is longer")
        << QStringLiteral("samples/video.mp4") << 80 * kib << 4096 * kib;
    // Three minutes of a flat picture and steady tones. Far less would be a clip cut short.
    for (const char* name : {"tracks.mkv", "english.mkv", "subdefault.mkv", "english-plain.mkv",
                             "tracks.mp4"})
        QTest::newRow(name) << QString::fromLatin1(name) << 300 * kib << 8192 * kib;
    QTest::newRow("invalid.mp4") << QStringLiteral("invalid.mp4") << 1 * kib << 64 * kib;
    QTest::newRow("samples/invalid.mp4")
        << QStringLiteral("samples/invalid.mp4") << 1 * kib << 64 * kib;
    QTest::newRow("empty.mp4") << QStringLiteral("empty.mp4") << qint64(0) << qint64(0);
}

void TstMedia::fileIsThere()
{
    QFETCH(QString, name);
    QFETCH(qint64, minBytes);
    QFETCH(qint64, maxBytes);

    const QFileInfo info(QDir(QStringLiteral(QUIVERA_TEST_MEDIA_DIR)).filePath(name));
    QVERIFY2(info.isFile(), qPrintable(info.filePath() + QStringLiteral(" is missing")));
    QVERIFY2(info.size() >= minBytes && info.size() <= maxBytes,
             qPrintable(QStringLiteral("%1 has %2 bytes").arg(name).arg(info.size())));
}

void TstMedia::samplesFolderHoldsOneFilePerFormat()
{
    // The self-test plays every file of the folder, so nothing else may sit in it.
    const QDir samples(QStringLiteral(QUIVERA_TEST_MEDIA_DIR "/samples"));
    const QStringList expected{"audio.flac", "audio.m4a",   "audio.mp3", "audio.ogg", "audio.opus",
                               "audio.wav",  "invalid.mp4", "video.avi", "video.mkv", "video.mov",
                               "video.mp4",  "video.ogv",   "video.webm"};
    QCOMPARE(samples.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
             expected);
}

QTEST_GUILESS_MAIN(TstMedia)
#include "tst_media.moc"

/*
 * Builds folders with chosen entries and checks which of them discoverSamples() returns, in what
 * order, and which one controlClip() then picks. Selection goes by name alone: names starting with
 * "." or "invalid" are dropped, the rest is sorted by bytes, and the first name ending in
 * lower-case ".mp4" is the control clip. Names that are not valid UTF-8 need their own test, since
 * they cannot be made or listed through QString.
 */
#include "diagnostics/samples.h"
#include "support/bytenames.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace PlaybackDiagnostics;

namespace {

// Keeps the order of the list, so one comparison checks both selection and sorting.
QStringList namesOf(const QList<QUrl>& urls)
{
    QStringList names;
    for (const QUrl& url : urls)
        names << url.fileName();
    return names;
}

} // namespace

class TestSamples : public QObject {
    Q_OBJECT

private slots:
    void discovery_data()
    {
        QTest::addColumn<QStringList>("entries"); // a trailing "/" makes a folder
        QTest::addColumn<QStringList>("samples");
        QTest::addColumn<QString>("control");

        QTest::newRow("hidden and invalid entries are dropped")
            << QStringList{"a.mp4", "B.mov", ".DS_Store", "invalid.mp4", "invalid-old.mkv"}
            << QStringList{"B.mov", "a.mp4"} << "a.mp4";
        // Upper-case "x.MP4" is still a sample, but the search for the control clip is
        // case-sensitive and finds none.
        QTest::newRow("upper-case extension is not the control clip")
            << QStringList{"x.MP4", "y.mov"} << QStringList{"x.MP4", "y.mov"} << "";
        QTest::newRow("first mp4 in name order")
            << QStringList{"z.mp4", "m.mkv", "c.mp4"} << QStringList{"c.mp4", "m.mkv", "z.mp4"}
            << "c.mp4";
        // Compared character by character: '1' sorts before '2', so clip10 comes before clip2.
        QTest::newRow("plain, not numeric order")
            << QStringList{"clip2.mp4", "clip10.mp4"} << QStringList{"clip10.mp4", "clip2.mp4"}
            << "clip10.mp4";
        // In UTF-8 "é" starts with byte C3, which is above "z" at 7A. A locale order would put it
        // next to "e".
        QTest::newRow("byte order, not locale order")
            << QStringList{"é.mp3", "z.mp3", "e.mp3"} << QStringList{"e.mp3", "z.mp3", "é.mp3"}
            << "";
        // UTF-16 would put the surrogate pair of the emoji before U+FF01.
        QTest::newRow("code point order beyond the BMP")
            << QStringList{"😀.ogg", "！.ogg"} << QStringList{"！.ogg", "😀.ogg"} << "";
        QTest::newRow("prefix tests are case-sensitive")
            << QStringList{"Invalid.mp4", "invalid.mp4"} << QStringList{"Invalid.mp4"}
            << "Invalid.mp4";
        // A folder is returned under its plain name, while a hidden one is dropped like a hidden
        // file.
        QTest::newRow("folders count as samples")
            << QStringList{"sub/", "b.wav", ".hidden/"} << QStringList{"b.wav", "sub"} << "";
        QTest::newRow("only the invalid file") << QStringList{"invalid.mp4"} << QStringList{} << "";
        QTest::newRow("empty folder") << QStringList{} << QStringList{} << "";
    }

    void discovery()
    {
        QFETCH(QStringList, entries);
        QFETCH(QStringList, samples);
        QFETCH(QString, control);

        QTemporaryDir dir;
        for (const QString& entry : entries) {
            if (entry.endsWith(QLatin1Char('/'))) {
                QVERIFY(QDir(dir.path()).mkdir(entry.chopped(1)));
            } else {
                // Opening for writing is enough to create the file. It stays empty, because
                // discovery does not look at content.
                QFile file(dir.filePath(entry));
                QVERIFY(file.open(QIODevice::WriteOnly));
            }
        }

        const QList<QUrl> found = discoverSamples(dir.path());
        QCOMPARE(namesOf(found), samples);
        for (const QUrl& url : found) {
            QVERIFY(url.isLocalFile());
            QVERIFY(QFileInfo(url.toLocalFile()).isAbsolute());
            QVERIFY(QFileInfo::exists(url.toLocalFile()));
        }
        const std::optional<QUrl> clip = controlClip(found);
        // No clip becomes an empty string, which is what "" in the table's last column stands for.
        QCOMPARE(clip ? clip->fileName() : QString(), control);
    }

    // Qt's own listings leave such names out: a folder of Latin-1 names would test nothing.
    void namesThatAreNoTextAreSamplesToo()
    {
        bytenames::Folder dir;
        QVERIFY(dir.isValid());
        // The names are created out of order. The last two show that both prefix rules also hold
        // when the rest of the name is not text.
        for (const QByteArray& name : {QByteArray("canci\xf3n.mp3"), QByteArray("bad\xff\xfe.mp4"),
                                      QByteArray("a.mp4"), QByteArray("invalid\xff.mp4"),
                                      QByteArray(".oculto\xff.mp4")}) {
            // The POSIX call takes the bytes as they are; QFile would need the name as a QString,
            // which cannot carry a lone F3 or FF.
            const int fd = ::open(bytenames::joined(dir.bytes(), name).constData(),
                                  O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            QVERIFY(fd >= 0);
            ::close(fd);
        }
        QList<QByteArray> found;
        for (const QUrl& url : discoverSamples(dir.path()))
            found << bytenames::bytesOf(url);
        // Whole paths are compared as bytes, so a replaced or lost byte in the URL would show. The
        // first letters a, b and c settle the order.
        const QList<QByteArray> expected{bytenames::joined(dir.bytes(), "a.mp4"),
                                         bytenames::joined(dir.bytes(), "bad\xff\xfe.mp4"),
                                         bytenames::joined(dir.bytes(), "canci\xf3n.mp3")};
        QCOMPARE(found, expected);
    }

    void missingFolderGivesNoSamples()
    {
        QTemporaryDir dir;
        // A folder that cannot be listed gives an empty list, the same answer as an empty folder.
        QVERIFY(discoverSamples(dir.filePath(QStringLiteral("nowhere"))).isEmpty());
    }

    void invalidSampleIsInTheFolder()
    {
        // The path is only put together; neither the folder nor the file has to exist.
        QCOMPARE(invalidSamplePath(QStringLiteral("/media/samples")),
                 QStringLiteral("/media/samples/invalid.mp4"));
    }
};

QTEST_GUILESS_MAIN(TestSamples)
#include "tst_samples.moc"

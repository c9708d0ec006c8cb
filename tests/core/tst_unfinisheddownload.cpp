#include "core/playerstore.h"
#include "support/testmedia.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// A download that was preallocated and never finished: a valid clip followed by gigabytes of
// zeros (a sparse file here, so it costs no disk). libVLC's Matroska demuxer reads the zeros
// while it loads the index at the end of the clip, for tens of seconds; the MP4 demuxer plays
// the clip. Whatever the engine does meanwhile, the desktop must not hear "playing" before the
// window shows it, and next, stop and quitting must not wait for the engine.
class UnfinishedDownloadTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void whileItOpensTheUserIsNeverKeptWaiting_data();
    void whileItOpensTheUserIsNeverKeptWaiting();

private:
    QTemporaryDir folder_;
    std::unique_ptr<PlayerStore> store_;
    // Every status the store showed, with whether the desktop heard "playing" then.
    QStringList playingWhile_;
};

namespace {

constexpr qint64 zerosBytes = 2LL * 1024 * 1024 * 1024;
// Hang detectors, not speed goals: each of these takes milliseconds on a quiet machine.
constexpr int answersWithin = 20000;

} // namespace

void UnfinishedDownloadTest::initTestCase()
{
    QVERIFY(folder_.isValid());
    for (const char* name : {"video.mkv", "video.mp4"}) {
        const QString copy = folder_.filePath(QStringLiteral("descarga-") + QString::fromUtf8(name));
        QVERIFY(QFile::copy(testMediaPath(QString::fromUtf8(name)), copy));
        QFile file(copy);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.resize(zerosBytes));
    }
}

void UnfinishedDownloadTest::init()
{
    playingWhile_.clear();
    store_ = std::make_unique<PlayerStore>(false);
    store_->setVolume(0);
    connect(store_.get(), &PlayerStore::statusChanged, this, [this] {
        if (store_->playbackState() == PlayerStore::PlaybackState::Playing)
            playingWhile_.append(store_->status());
    });
}

void UnfinishedDownloadTest::cleanup()
{
    if (!store_)
        return;
    // Quitting while the engine may still be reading zeros.
    QElapsedTimer clock;
    clock.start();
    store_->shutDown();
    store_.reset();
    QVERIFY2(clock.elapsed() < answersWithin,
             qPrintable(QStringLiteral("quitting took %1 ms").arg(clock.elapsed())));
}

void UnfinishedDownloadTest::whileItOpensTheUserIsNeverKeptWaiting_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("then");
    for (const char* name : {"descarga-video.mkv", "descarga-video.mp4"}) {
        for (const char* then : {"next", "stop", "quit"})
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(name, then))) << name << then;
    }
}

void UnfinishedDownloadTest::whileItOpensTheUserIsNeverKeptWaiting()
{
    QFETCH(QString, name);
    QFETCH(QString, then);
    store_->add({QUrl::fromLocalFile(folder_.filePath(name)), testMediaUrl("audio.mp3")}, true);
    const QUuid download = store_->playlist().items.first().id;
    const QUuid good = store_->playlist().items.last().id;

    // A moment into the opening (or the playing, for the MP4).
    QTest::qWait(1500);
    QElapsedTimer clock;
    clock.start();
    if (then == QLatin1String("next")) {
        store_->next();
        // The store moves on at once; the engine plays the good file once it has let go.
        QCOMPARE(store_->playlist().currentID, good);
        QTRY_VERIFY_WITH_TIMEOUT(store_->isPlaying(), answersWithin);
    } else if (then == QLatin1String("stop")) {
        store_->stop();
        QCOMPARE(store_->status(), QStringLiteral("Detenido"));
        QVERIFY(store_->playbackState() != PlayerStore::PlaybackState::Playing);
        QCOMPARE(store_->playlist().currentID, download);
    }
    // "quit": cleanup() tears the store down now.
    QVERIFY2(clock.elapsed() < answersWithin, qPrintable(QString::number(clock.elapsed())));

    // The desktop heard "playing" only while the window said so.
    for (const QString& status : std::as_const(playingWhile_))
        QCOMPARE(status, QStringLiteral("Reproduciendo"));
}

QTEST_MAIN(UnfinishedDownloadTest)
#include "tst_unfinisheddownload.moc"

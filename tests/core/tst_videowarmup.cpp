#include "core/playerstore.h"
#include "support/testmedia.h"

#include <QFile>
#include <QTest>

// The first video's picture waits for the system's OpenGL driver to be loaded and started: a
// list that may show pictures has it readied before anything of it plays, a list of songs never
// loads it. Real libVLC; the functions run in this order, in a process of their own, because
// once loaded the driver stays.
namespace {

constexpr int timeout = 20000;

// An OpenGL vendor's EGL library (libEGL_mesa, libEGL_nvidia) is mapped into this process:
// the driver has been loaded. libEGL itself is only the dispatcher every program links.
bool driverLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/libEGL_");
}

} // namespace

class VideoWarmUpTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY2(!driverLoaded(), "the driver is loaded before any player"); }

    void songsNeverLoadTheDriver()
    {
        PlayerStore store(false);
        store.add({testMediaUrl("minute.mp3"), testMediaUrl("audio.flac")}, true);
        QTRY_VERIFY_WITH_TIMEOUT(store.isPlaying() && store.elapsed() > 1.0, timeout);
        QVERIFY(!driverLoaded());
        store.stop();
    }

    void aListWithAVideoLoadsItBeforeTheVideoPlays()
    {
        PlayerStore store(false);
        store.add({testMediaUrl("minute.mp3")}, true);
        QTRY_VERIFY_WITH_TIMEOUT(store.isPlaying(), timeout);
        QVERIFY(!driverLoaded());
        store.add({testMediaUrl("video.mkv")}, false);
        QTRY_VERIFY_WITH_TIMEOUT(driverLoaded(), timeout);
        // Still the song, and nothing of the video shown.
        QCOMPARE(store.playlist().currentItem()->url.fileName(), QStringLiteral("minute.mp3"));
        QVERIFY(!store.hasVideo());
        // The video plays as it would have without it.
        store.next();
        QTRY_VERIFY_WITH_TIMEOUT(store.isPlaying() && store.hasVideo(), timeout);
        store.stop();
    }
};

QTEST_MAIN(VideoWarmUpTest)
#include "tst_videowarmup.moc"

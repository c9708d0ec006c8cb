#include "core/playerstore.h"
#include "support/testmedia.h"
#include "ui/videosurface.h"

#include <QBoxLayout>
#include <QTest>
#include <QWindow>

#include <memory>

// libVLC keeps drawing into the window it started with. The surface gives its window back,
// stopping playback into it, before the native window goes: no owner has to remember an order.
class VideoSurfaceTest : public QObject {
    Q_OBJECT
private slots:
    void destroyingThePlayingWindowStopsPlaybackFirst()
    {
        SettingsSandbox settings;
        PlayerStore store(false);
        auto window = std::make_unique<QWidget>();
        auto* surface = new VideoSurface(store, window.get());
        auto* layout = new QVBoxLayout(window.get());
        layout->addWidget(surface);
        window->resize(480, 320);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QCOMPARE(store.enginePlayer().drawable(), surface->drawable());
        QVERIFY(surface->drawable() != 0);

        store.add({testMediaUrl(QStringLiteral("seek.mp4"))}, true);
        QTRY_VERIFY_WITH_TIMEOUT(store.isPlaying() && store.hasVideo(), 20000);

        window.reset(); // no shutDown first
        QCOMPARE(store.status(), QStringLiteral("Detenido"));
        QCOMPARE(store.enginePlayer().drawable(), quintptr(0));
        QVERIFY(!store.enginePlayer().isPlaying());

        // The engine still plays, without a window of ours.
        store.add({testMediaUrl(QStringLiteral("audio.wav"))}, true);
        QTRY_VERIFY_WITH_TIMEOUT(store.isPlaying(), 20000);
        store.shutDown();
    }

    void thePlatformWindowGoingAwayAloneStopsPlaybackToo()
    {
        SettingsSandbox settings;
        PlayerStore store(false);
        QWidget window;
        auto* surface = new VideoSurface(store, &window);
        surface->resize(320, 240);
        window.resize(320, 240);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(surface->windowHandle());

        store.add({testMediaUrl(QStringLiteral("seek.mp4"))}, true);
        QTRY_VERIFY_WITH_TIMEOUT(store.isPlaying() && store.hasVideo(), 20000);
        surface->windowHandle()->destroy(); // the widget stays, its native window goes
        QCOMPARE(store.status(), QStringLiteral("Detenido"));
        QCOMPARE(store.enginePlayer().drawable(), quintptr(0));
        QCOMPARE(surface->drawable(), quintptr(0));
        store.shutDown();
    }
};

QTEST_MAIN(VideoSurfaceTest)
#include "tst_videosurface.moc"

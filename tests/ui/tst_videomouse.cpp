/*
 * Plays a file in a real window, sends pointer input over the picture, and checks what the store,
 * the engine, the notice and the window report afterwards. Qt Test runs init() before and
 * cleanup() after each data row, so no volume, mute or full screen state passes from one row's
 * window to the next. A test first calls playAndPoint(), which leaves the pointer over the area
 * with playback running; the clicks that follow go to wherever that pointer is. Effects arrive
 * asynchronously, hence the polling checks.
 */
#include "core/playerstore.h"
#include "support/contentwindow.h"
#include "support/desktopinput.h"
#include "support/windowtesting.h"
#include "ui/noticeview.h"
#include "ui/videoarea.h"

#include <QScreen>
#include <QTest>
#include <QWindow>

#include <memory>

// The mouse over the picture while libVLC plays a real file. The input goes through the X server
// (xdotool), so it reaches whatever window is under the pointer: libVLC's picture or the idle
// overlay, not a widget picked by the test.
class VideoMouseTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void doubleClickFlipsFullScreen_data();
    void doubleClickFlipsFullScreen();
    void wheelStepsTheVolume_data();
    void wheelStepsTheVolume();
    void middleClickMutesAndUnmutes_data();
    void middleClickMutesAndUnmutes();

private:
    void playAndPoint(const QString& media);
    bool fullScreenAsReported() const;
    bool windowedAsReported() const;

    // Owns the window, the store and the content for one data row.
    std::unique_ptr<ContentWindow> main_;
    // Borrowed from main_->content; init() fetches it again for each new window.
    VideoArea* area_ = nullptr;
};

namespace {

// Milliseconds, the upper bound of a polling check: the wait ends as soon as its condition holds.
constexpr int timeout = 20000;

// Gives a test one row with a picture and one without. The file suffix matters: playAndPoint()
// uses it to choose what to wait for.
void addMediaRows()
{
    QTest::addColumn<QString>("media");
    QTest::newRow("over a playing video") << QStringLiteral("long.mp4");
    QTest::newRow("over the idle overlay for audio") << QStringLiteral("long.mp3");
}

} // namespace

void VideoMouseTest::init()
{
    main_ = std::make_unique<ContentWindow>();
    QVERIFY(main_->show());
    main_->window.activateWindow();
    // Full screen and minimize commands act on the active window, so input must wait until this
    // one has become active.
    QVERIFY(QTest::qWaitForWindowActive(&main_->window));
    area_ = main_->content->videoArea();
    // The notices stay up while the checks below read them, however slow the machine.
    main_->content->notice()->setDisplayTime(std::chrono::minutes(5));
}

void VideoMouseTest::cleanup()
{
    main_.reset();
}

// Starts the file and returns with the pointer a quarter of the way in from the area's top left
// corner, for example at (160, 90) in an area of 640 × 360.
void VideoMouseTest::playAndPoint(const QString& media)
{
    PlayerStore& store = main_->store;
    store.add({testMediaUrl(media)}, true);
    QTRY_VERIFY_WITH_TIMEOUT(store.isPlaying(), timeout);
    if (media.endsWith(QLatin1String(".mp4"))) {
        QTRY_VERIFY_WITH_TIMEOUT(store.hasVideo(), timeout);
        // Having a video track doesn't mean that a frame is on the screen yet, so this looks at
        // the pixels themselves.
        QTRY_VERIFY_WITH_TIMEOUT(colourfulShare(screenImage(area_)) > 0.25, timeout);
    } else {
        QVERIFY(area_->idleOverlay()->isVisible());
    }
    // Off the centre, where nothing of the overlay's caption is.
    QVERIFY(movePointer(area_->mapToGlobal(QPoint(area_->width() / 4, area_->height() / 4))));
}

// Asks the native window for both its state and its geometry, because the state flag and the new
// size can arrive at different moments.
bool VideoMouseTest::fullScreenAsReported() const
{
    const QWindow* handle = main_->window.windowHandle();
    return handle->windowStates().testFlag(Qt::WindowFullScreen) &&
           handle->geometry().contains(handle->screen()->geometry());
}

// Not the plain negation of fullScreenAsReported(): halfway through a change, with the flag
// cleared but the screen still covered, both return false and the polling goes on.
bool VideoMouseTest::windowedAsReported() const
{
    const QWindow* handle = main_->window.windowHandle();
    return !handle->windowStates().testFlag(Qt::WindowFullScreen) &&
           !handle->geometry().contains(handle->screen()->geometry());
}

void VideoMouseTest::doubleClickFlipsFullScreen_data()
{
    addMediaRows();
}

void VideoMouseTest::doubleClickFlipsFullScreen()
{
    QFETCH(QString, media);
    playAndPoint(media);
    // X button numbers: 1 is left, 2 is middle, 4 and 5 are the wheel up and down. The second
    // argument is how many clicks are sent.
    QVERIFY(clickButton(1, 2));
    QTRY_VERIFY_WITH_TIMEOUT(fullScreenAsReported(), timeout);
    // The picture follows the window: the pointer is still over it.
    QTRY_COMPARE_WITH_TIMEOUT(area_->mapToGlobal(QPoint(0, 0)).y() < 100, true, timeout);
    // The area has moved and grown with the window, so the target is worked out again before the
    // second double click.
    QVERIFY(movePointer(area_->mapToGlobal(area_->rect().center() / 2)));
    QVERIFY(clickButton(1, 2));
    QTRY_VERIFY_WITH_TIMEOUT(windowedAsReported(), timeout);
    // Only full screen changed: playback went on.
    QVERIFY(main_->store.isPlaying());
    // The store's flag and the engine's own state are checked separately, as one could change
    // without the other.
    QVERIFY(main_->store.enginePlayer().isPlaying());
}

void VideoMouseTest::wheelStepsTheVolume_data()
{
    QTest::addColumn<QString>("media");
    QTest::addColumn<double>("from");
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("notches");
    QTest::addColumn<double>("to");
    for (const QString media : {QStringLiteral("long.mp4"), QStringLiteral("long.mp3")}) {
        // A QByteArray and not a plain char pointer, so that the + below joins the strings.
        const QByteArray over = media.endsWith(QLatin1String(".mp4")) ? "video" : "overlay";
        // A notch is worth 5: 80 + 5 = 85 and 80 - 3 × 5 = 65. The last two rows cross the limits:
        // 93 + 15 = 108 ends at 100, and 7 - 10 = -3 ends at 0.
        QTest::newRow(over + ", up a notch") << media << 80.0 << 4 << 1 << 85.0;
        QTest::newRow(over + ", down three") << media << 80.0 << 5 << 3 << 65.0;
        QTest::newRow(over + ", up past the top") << media << 93.0 << 4 << 3 << 100.0;
        QTest::newRow(over + ", down past the bottom") << media << 7.0 << 5 << 2 << 0.0;
    }
}

void VideoMouseTest::wheelStepsTheVolume()
{
    QFETCH(QString, media);
    QFETCH(double, from);
    QFETCH(int, button);
    QFETCH(int, notches);
    QFETCH(double, to);
    PlayerStore& store = main_->store;
    playAndPoint(media);
    // Set once playback runs and before the wheel turns, so the notches count from a known volume.
    store.setVolume(from);
    QVERIFY(clickButton(button, notches));
    QTRY_COMPARE_WITH_TIMEOUT(store.volume(), to, timeout);
    NoticeView* notice = main_->content->notice();
    QVERIFY(notice->isVisible());
    QCOMPARE(notice->text(), QStringLiteral("Volumen: %1\u00a0%").arg(int(to)));
    // libVLC plays at that volume: the wheel went through the store, nowhere else.
    QTRY_COMPARE_WITH_TIMEOUT(store.enginePlayer().audioVolume(), int(to), timeout);
    QVERIFY(!main_->window.isFullScreen());
}

void VideoMouseTest::middleClickMutesAndUnmutes_data()
{
    addMediaRows();
}

void VideoMouseTest::middleClickMutesAndUnmutes()
{
    QFETCH(QString, media);
    PlayerStore& store = main_->store;
    playAndPoint(media);
    NoticeView* notice = main_->content->notice();
    // The clicks toggle, so the expectations below hold only when the sound starts unmuted.
    QVERIFY(!store.muted());
    QVERIFY(clickButton(2));
    QTRY_VERIFY_WITH_TIMEOUT(store.muted(), timeout);
    QTRY_VERIFY_WITH_TIMEOUT(store.enginePlayer().isAudioMuted() == true, timeout);
    QCOMPARE(notice->text(), QStringLiteral("Silenciado"));
    QVERIFY(clickButton(2));
    QTRY_VERIFY_WITH_TIMEOUT(!store.muted(), timeout);
    QTRY_VERIFY_WITH_TIMEOUT(store.enginePlayer().isAudioMuted() == false, timeout);
    QCOMPARE(notice->text(), QStringLiteral("Sonido activado"));
    // Nothing else: still playing, not full screen.
    QVERIFY(store.isPlaying());
    QVERIFY(!main_->window.isFullScreen());
}

QTEST_MAIN(VideoMouseTest)
#include "tst_videomouse.moc"

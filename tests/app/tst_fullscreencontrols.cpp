/*
 * Checks when the controls around a playing video disappear in full screen, and what brings them
 * back. One program instance and its window serve all cases, so each case first brings playback,
 * window and pointer to a known state, and init() resets the idle time, the grace without a
 * picture and the mute. A case then shortens the idle time to let the controls hide, or sends
 * input and watches the result. Results are read from the auto-hide object, the widgets, the X
 * server and grabs of the screen.
 */
#include "app/quiveraapp.h"
#include "core/playerstore.h"
#include "support/desktopinput.h"
#include "support/testmedia.h"
#include "support/windowtesting.h"
#include "ui/contentview.h"
#include "ui/fullscreenautohide.h"
#include "ui/noticeview.h"
#include "ui/videoarea.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <QWindow>

#include <memory>

using namespace std::chrono_literals;

// The controls out of the way of a video in full screen, in the program's own window under a
// window manager, with libVLC playing. The pointer moves, clicks and keys go through the X
// server (xdotool), and whether the pointer shows is read back from it.
class FullScreenControlsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void hidesOrStays_data();
    void hidesOrStays();
    void bringsThemBack_data();
    void bringsThemBack();
    void betweenTwoFiles_data();
    void betweenTwoFiles();
    void onlyThePictureShowsWhileHidden();
    void hidesAfterThreeStillSeconds();
    void theKeyboardGoesBackWhereItWas();
    void escapeOutsideFullScreenDoesNothing();

private:
    // This and the accessors below reach through app_, so they work only between initTestCase()
    // and cleanupTestCase().
    PlayerStore& store() { return app_->store(); }
    QMainWindow* main() const { return app_->mainWindow(); }
    FullScreenAutoHide* autoHide() const { return app_->contentView()->autoHide(); }
    VideoArea* area() const { return app_->contentView()->videoArea(); }
    // Finds a widget anywhere below the main window by its object name, and gives null when there
    // is none.
    QWidget* child(const char* name) const
    {
        return main()->findChild<QWidget*>(QString::fromLatin1(name));
    }
    QList<QWidget*> controls() const;
    bool controlsShow() const;
    bool controlsGone() const;
    bool fullScreenAsReported() const;
    void playing(const QString& media);
    void enterFullScreen();
    void pointAtThePicture();
    void hideThem();
    QPoint centreOf(QWidget* widget) const { return widget->mapToGlobal(widget->rect().center()); }

    // Declared before app_, so that it is destroyed after it: the program must not outlive its
    // sandbox.
    std::unique_ptr<SettingsSandbox> settings_;
    std::unique_ptr<QuiveraApp> app_;
    // Counts the calls of pointAtThePicture(), which derives a fresh point from it.
    int nudge_ = 0;
};

namespace {

// Milliseconds. It is a limit and not a delay, since the waits end as soon as their condition
// holds.
constexpr int timeout = 20000;

// Counts the presses of one key that reach the program, whoever takes them.
class KeySeen : public QObject {
public:
    // A filter on the application object sees the events of all objects in its thread. It lasts as
    // long as this object, as Qt drops a filter that is destroyed.
    explicit KeySeen(Qt::Key key) : key_(key) { qApp->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A key press arrives at the window first and is then passed to widgets, perhaps several.
        // Counting only the one for a QWindow counts each press once.
        if (event->type() == QEvent::KeyPress && qobject_cast<QWindow*>(watched) &&
            static_cast<QKeyEvent*>(event)->key() == key_)
            ++count;
        // The event goes on to its receiver, so watching changes nothing.
        return false;
    }

private:
    Qt::Key key_;
};

// Waits for an expensive condition (a screen grab) by the clock: QTRY counts its polls, not time.
template <typename Condition> bool within(int ms, Condition condition)
{
    // The condition is tried before the clock is looked at. It runs at least once, and a slow grab
    // that succeeds after the deadline still counts.
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(100);
    }
    return true;
}

} // namespace

void FullScreenControlsTest::initTestCase()
{
    // The sandbox has to be in place before the program is built.
    settings_ = std::make_unique<SettingsSandbox>();
    app_ = std::make_unique<QuiveraApp>(QStringList{QStringLiteral("quivera")});
    app_->start();
    QVERIFY(QTest::qWaitForWindowExposed(main()));
    // Keeps the run silent and gives the wheel row a known start.
    store().setVolume(0);
    // The notices stay up while the checks read them, however slow the machine.
    app_->contentView()->notice()->setDisplayTime(5min);
}

void FullScreenControlsTest::cleanupTestCase()
{
    app_.reset();
    settings_.reset();
}

void FullScreenControlsTest::init()
{
    // Nothing hides until a case shortens the idle time.
    autoHide()->setIdleTime(10min);
    // betweenTwoFiles() changes this, and the object lives on through all cases.
    autoHide()->setNoPictureGrace(FullScreenAutoHide::defaultNoPictureGrace);
    // The middle-click row leaves the sound muted.
    store().setMuted(false);
    main()->activateWindow();
    // Key presses from the X server go to the active window, so a case must not start before it is
    // this one.
    QVERIFY(QTest::qWaitForWindowActive(main()));
}

QList<QWidget*> FullScreenControlsTest::controls() const
{
    return {child("transportView"), child("statusStrip"), child("playlistView"),
            app_->contentView()->toolBar(), main()->menuBar()};
}

// Asks for both the state the auto-hide object claims and what the widgets say. It is not the
// opposite of controlsGone(): with only some of the controls visible both are false, so a
// half-finished change satisfies neither wait.
bool FullScreenControlsTest::controlsShow() const
{
    const QList<QWidget*> all = controls();
    return !autoHide()->controlsHidden() &&
           std::all_of(all.begin(), all.end(), [](QWidget* w) { return w->isVisible(); });
}

bool FullScreenControlsTest::controlsGone() const
{
    const QList<QWidget*> all = controls();
    return autoHide()->controlsHidden() &&
           std::none_of(all.begin(), all.end(), [](QWidget* w) { return w->isVisible(); });
}

// Looks at the native window rather than the widget, whose state may change before the window
// manager has acted. The geometry must also cover the screen, as the state alone does not show
// that the window has grown.
bool FullScreenControlsTest::fullScreenAsReported() const
{
    const QWindow* handle = main()->windowHandle();
    return handle->windowStates().testFlag(Qt::WindowFullScreen) &&
           handle->geometry().contains(handle->screen()->geometry());
}

// Keeps what the case before left when it is the same file, still going, and not past second 35.
// That leaves a case some 25 seconds of the minute. Otherwise the playlist is replaced. A paused
// file is not going, so it is started afresh too.
void FullScreenControlsTest::playing(const QString& media)
{
    PlayerStore& player = store();
    const QUrl url = testMediaUrl(media);
    const auto current = player.playlist().currentItem();
    // A minute-long file: start it over well before its end.
    const bool going = player.isPlaying() || player.isLoading();
    if (!current || current->url != url || !going || player.elapsed() > 35) {
        player.clear();
        player.add({url}, true);
    }
    QTRY_VERIFY_WITH_TIMEOUT(player.isPlaying(), timeout);
    // Playing does not yet mean that a picture is there. For audio there is none to wait for.
    if (media.endsWith(QLatin1String(".mp4")))
        QTRY_VERIFY_WITH_TIMEOUT(player.hasVideo(), timeout);
}

void FullScreenControlsTest::enterFullScreen()
{
    // The command is a toggle, and triggering it twice would leave full screen again.
    if (!main()->isFullScreen())
        app_->commands()->fullScreen()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(fullScreenAsReported(), timeout);
}

// The offset grows by 3 pixels a call and starts over after seven. With an area 900 wide the first
// calls go to x = 303 and 306, the sixth to 318, the seventh to 300, so two calls in a row never
// share a point.
void FullScreenControlsTest::pointAtThePicture()
{
    // A point of its own each time: moving to where the pointer already is moves nothing.
    const QPoint point = area()->mapToGlobal(QPoint(area()->width() / 3 + (++nudge_ % 7) * 3,
                                                    area()->height() / 3));
    QVERIFY(movePointer(point));
}

// Leaves full screen on, the pointer on the picture and the controls hidden, with ten idle minutes
// ahead.
void FullScreenControlsTest::hideThem()
{
    enterFullScreen();
    // From showing, whatever the case before left.
    pointAtThePicture();
    // Only if they were showing does the wait for their absence prove that the idle time hid them.
    QTRY_VERIFY_WITH_TIMEOUT(controlsShow(), timeout);
    autoHide()->setIdleTime(300ms);
    QTRY_VERIFY_WITH_TIMEOUT(controlsGone(), timeout);
    // Whatever comes next has all the time it needs before they would hide again.
    autoHide()->setIdleTime(10min);
}

// For the rows where the pointer rests on a control, the situation is the object name of that
// control. "menuBar" is looked up differently, and the other words pick a branch in the test. An
// empty one changes nothing.
void FullScreenControlsTest::hidesOrStays_data()
{
    QTest::addColumn<QString>("media");
    QTest::addColumn<QString>("situation");
    QTest::addColumn<bool>("hides");
    const QString video = QStringLiteral("minute.mp4");
    QTest::newRow("a video plays, the pointer rests on it") << video << "" << true;
    QTest::newRow("the video is paused") << video << "paused" << false;
    QTest::newRow("audio plays") << QStringLiteral("minute.mp3") << "" << false;
    QTest::newRow("the pointer rests on the transport bar") << video << "transportView" << false;
    QTest::newRow("the pointer rests on the playlist") << video << "playlistView" << false;
    QTest::newRow("the pointer rests on the status strip") << video << "statusStrip" << false;
    QTest::newRow("the pointer rests on the toolbar") << video << "mainToolBar" << false;
    QTest::newRow("the pointer rests on the menu bar") << video << "menuBar" << false;
    QTest::newRow("a menu is open") << video << "menu" << false;
    QTest::newRow("the open panel is open") << video << "openPanel" << false;
    QTest::newRow("the window is not full screen") << video << "windowed" << false;
}

// The situation is built while the idle time is still ten minutes, so nothing can hide halfway.
// Then the time drops to 300 ms and the outcome is watched, and at the end the situation is undone
// for the next row.
void FullScreenControlsTest::hidesOrStays()
{
    QFETCH(QString, media);
    QFETCH(QString, situation);
    QFETCH(bool, hides);
    playing(media);
    enterFullScreen();
    pointAtThePicture();
    QTRY_VERIFY_WITH_TIMEOUT(controlsShow(), timeout);

    if (situation == "paused") {
        store().togglePlay();
        QTRY_VERIFY_WITH_TIMEOUT(!store().isPlaying(), timeout);
    } else if (situation == "menu") {
        QMenuBar* bar = main()->menuBar();
        QAction* playback = bar->actions().at(1);
        QVERIFY(movePointer(bar->mapToGlobal(bar->actionGeometry(playback).center())));
        QVERIFY(clickButton(1));
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::activePopupWidget(), timeout);
        // Away from the bar: only the open menu keeps the controls.
        pointAtThePicture();
    } else if (situation == "openPanel") {
        store().openFiles();
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget(), timeout);
        // This point lies in the video area and on none of the controls, so it is the open panel
        // that has to keep them.
        QVERIFY(movePointer(area()->mapToGlobal(QPoint(20, area()->height() - 20))));
    } else if (situation == "windowed") {
        // Triggered while in full screen, the toggle leads back to a window.
        app_->commands()->fullScreen()->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!main()->windowHandle()->windowStates().testFlag(
                                     Qt::WindowFullScreen),
                                 timeout);
        pointAtThePicture();
    } else if (!situation.isEmpty()) {
        QWidget* control = situation == "menuBar" ? main()->menuBar() : child(qPrintable(situation));
        QVERIFY(control);
        // Five pixels below the top edge, in the middle of the control.
        QVERIFY(movePointer(control->mapToGlobal(QPoint(control->width() / 2, 5))));
    }

    // Connected before the idle time shrinks, so that no expiry is missed.
    QSignalSpy idled(autoHide(), &FullScreenAutoHide::idleTimeReached);
    autoHide()->setIdleTime(300ms);
    if (hides) {
        QTRY_VERIFY_WITH_TIMEOUT(controlsGone(), timeout);
        // The expected value is an optional holding false, so an empty answer fails as well.
        QTRY_COMPARE_WITH_TIMEOUT(pointerShown(), std::optional<bool>(false), timeout);
        // The layout follows on the next turn of the event loop.
        QTRY_COMPARE_WITH_TIMEOUT(area()->geometry().size(), main()->screen()->geometry().size(),
                                  timeout);
    } else if (situation == "windowed") {
        // Nothing runs outside full screen: wait a few idle times and look.
        QTest::qWait(1500);
        // Five idle times of 300 ms have passed by now, and not one expiry may have been reported.
        QCOMPARE(idled.size(), 0);
    } else {
        // The idle time ran out twice, and they stayed.
        QTRY_VERIFY_WITH_TIMEOUT(idled.size() >= 2, timeout);
    }
    if (!hides) {
        // Checked after the expiries, not before: showing proves something only once there was a
        // chance to hide.
        QVERIFY(controlsShow());
        QCOMPARE(pointerShown(), std::optional<bool>(true));
    }

    // Back to a plain start for the next row.
    autoHide()->setIdleTime(10min);
    if (situation == "paused") {
        store().togglePlay();
    } else if (situation == "menu") {
        QVERIFY(pressKeys(QStringLiteral("Escape")));
        QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activePopupWidget(), timeout);
    } else if (situation == "openPanel") {
        auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        QVERIFY(panel);
        // Closing the panel without a choice leaves the playlist as it was.
        panel->reject();
        QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), timeout);
    }
    // The windowed row may leave the window small, because every row begins with
    // enterFullScreen().
    QVERIFY(main()->isFullScreen() || situation == "windowed");
}

// "back" says whether the controls return, and "fullScreen" whether the window is still full
// screen afterwards. The two are separate, since leaving full screen also brings the controls
// back.
void FullScreenControlsTest::bringsThemBack_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("back");
    QTest::addColumn<bool>("fullScreen");
    QTest::newRow("the pointer moves") << "move" << true << true;
    QTest::newRow("a click on the picture") << "click" << true << true;
    QTest::newRow("a middle click, which mutes") << "middle" << true << true;
    QTest::newRow("a command's key: Ctrl+Up") << "key ctrl+Up" << true << true;
    QTest::newRow("a command's key: Space, which pauses") << "key space" << true << true;
    QTest::newRow("Escape, which leaves full screen") << "key Escape" << true << false;
    QTest::newRow("the full-screen key") << "key F11" << true << false;
    QTest::newRow("a double click, which leaves full screen") << "double" << true << false;
    QTest::newRow("playback paused from elsewhere") << "pause" << true << true;
    QTest::newRow("a key the window does not use") << "key x" << false << true;
    QTest::newRow("the wheel, which only changes the volume") << "wheel" << false << true;
}

// Each row starts with everything hidden and sends one input. Rows where nothing may return first
// wait for a sign that the input arrived, as otherwise they would pass before it had any effect.
void FullScreenControlsTest::bringsThemBack()
{
    QFETCH(QString, input);
    QFETCH(bool, back);
    QFETCH(bool, fullScreen);
    playing(QStringLiteral("minute.mp4"));
    hideThem();
    QCOMPARE(pointerShown(), std::optional<bool>(false));
    const double volume = store().volume();
    // Has to be listening before the key is sent. Only the row with the unused key reads it.
    KeySeen xPressed(Qt::Key_X);

    if (input == "move") {
        QVERIFY(xdotool({QStringLiteral("mousemove_relative"), QStringLiteral("--"),
                         QStringLiteral("7"), QStringLiteral("5")}));
    } else if (input == "click") {
        QVERIFY(clickButton(1));
    } else if (input == "middle") {
        QVERIFY(clickButton(2));
        QTRY_VERIFY_WITH_TIMEOUT(store().muted(), timeout);
    } else if (input == "double") {
        QVERIFY(clickButton(1, 2));
    } else if (input == "wheel") {
        // X reports a turn of the wheel upwards as button 4.
        QVERIFY(clickButton(4));
    } else if (input == "pause") {
        store().togglePlay();
    } else if (input.startsWith("key ")) {
        // Cuts off the four characters of "key ", so "key ctrl+Up" sends ctrl+Up.
        QVERIFY(pressKeys(input.mid(4)));
    }

    if (back) {
        QTRY_VERIFY_WITH_TIMEOUT(controlsShow(), timeout);
        QTRY_COMPARE_WITH_TIMEOUT(pointerShown(), std::optional<bool>(true), timeout);
    } else if (input == "wheel") {
        // One notch adds 5. From the volume of 0 set before, the store reaches 5, and the notice
        // shows that number with a no-break space before the percent sign.
        QTRY_COMPARE_WITH_TIMEOUT(store().volume(), volume + 5, timeout);
        QCOMPARE(app_->contentView()->notice()->text(),
                 QStringLiteral("Volumen: %1\u00a0%").arg(int(volume + 5)));
        QVERIFY(controlsGone());
        QCOMPARE(pointerShown(), std::optional<bool>(false));
    } else {
        // The key reached the program, and nothing came back.
        QTRY_VERIFY_WITH_TIMEOUT(xPressed.count > 0, timeout);
        QVERIFY(controlsGone());
        QCOMPARE(pointerShown(), std::optional<bool>(false));
    }
    if (fullScreen)
        QVERIFY(fullScreenAsReported());
    else
        QTRY_VERIFY_WITH_TIMEOUT(!main()->windowHandle()->windowStates().testFlag(
                                     Qt::WindowFullScreen),
                                 timeout);

    // Undo what the input did besides.
    if (input == "key space" || input == "pause") {
        // The pause has to have arrived first, so that the toggle below resumes playback.
        QTRY_VERIFY_WITH_TIMEOUT(!store().isPlaying(), timeout);
        store().togglePlay();
    }
    // Undoes the wheel and any volume key, so that the next row starts at 0 again.
    store().setVolume(0);
}

// The first file is a video in both rows; the column names the one that follows.
void FullScreenControlsTest::betweenTwoFiles_data()
{
    QTest::addColumn<QString>("next");
    QTest::addColumn<bool>("back");
    QTest::newRow("to another video they stay hidden") << QStringLiteral("minute.mp4") << false;
    QTest::newRow("to audio they come back") << QStringLiteral("minute.mp3") << true;
}

void FullScreenControlsTest::betweenTwoFiles()
{
    QFETCH(QString, next);
    QFETCH(bool, back);
    store().clear();
    // In the first row both entries are the same file, so the address cannot tell them apart. The
    // check for the change goes by the id of the second entry.
    store().add({testMediaUrl(QStringLiteral("minute.mp4")), testMediaUrl(next)}, true);
    QTRY_VERIFY_WITH_TIMEOUT(store().isPlaying() && store().hasVideo(), timeout);
    QCOMPARE(store().playlist().items.size(), 2);
    hideThem();
    // Long enough for any machine to open the next video; short for the audio row.
    autoHide()->setNoPictureGrace(back ? 300ms : 10min);
    // Connected once they are hidden, so it catches even a short return between the two files,
    // which a look at the end would miss.
    QSignalSpy changes(autoHide(), &FullScreenAutoHide::controlsHiddenChanged);
    const QUuid second = store().playlist().items.at(1).id;
    store().next();
    QTRY_VERIFY_WITH_TIMEOUT(store().playlist().currentID == second && store().isPlaying(),
                             timeout);
    if (back) {
        QTRY_VERIFY_WITH_TIMEOUT(controlsShow(), timeout);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(store().hasVideo(), timeout);
        QVERIFY(controlsGone());
        // No change at all was reported, so the controls did not flash up while the next video
        // opened.
        QCOMPARE(changes.size(), 0);
    }
}

void FullScreenControlsTest::onlyThePictureShowsWhileHidden()
{
    playing(QStringLiteral("minute.mp4"));
    // No notice left from before in the corner.
    app_->contentView()->notice()->hide();
    hideThem();
    // The 4:3 clip on a 16:9 screen: the picture in the middle, black bars left and right.
    const QRect screen = main()->screen()->geometry();
    // On a 1920 by 1080 screen the picture is 1440 wide, which leaves (1920 - 1440) / 2 = 240
    // pixels on each side.
    const int barWidth = (screen.width() - screen.height() * 4 / 3) / 2;
    QScreen* display = main()->screen();
    QImage shot;
    double leftBlack = 0;
    double rightBlack = 0;
    double pictureColour = 0;
    const auto looksRight = [&] {
        shot = display->grabWindow(0).toImage();
        // Four pixels on each side of the border are left out, as scaling may blur it. With bars
        // of 240 the left sample covers x = 0 to 235, the picture sample starts at 244 and is 1432
        // wide, and the right one starts at 1684.
        leftBlack = colourShare(shot.copy(0, 0, barWidth - 4, screen.height()), Qt::black);
        rightBlack = colourShare(
            shot.copy(screen.width() - barWidth + 4, 0, barWidth - 4, screen.height()), Qt::black);
        pictureColour = colourfulShare(
            shot.copy(barWidth + 4, 0, screen.width() - 2 * barWidth - 8, screen.height()));
        return leftBlack > 0.999 && rightBlack > 0.999 && pictureColour > 0.6;
    };
    // The screen may lag behind the widgets, so it is grabbed until it looks right. The lambda
    // writes to the variables outside, so the last grab and its numbers remain for the message and
    // the scans below.
    const bool right = within(timeout, looksRight);
    // Kept before the check, so that the image is there when the check fails.
    keepImage(shot, QStringLiteral("fullscreen-hidden"));
    QVERIFY2(right, qPrintable(QStringLiteral("bars %1 and %2 black, picture %3 colourful")
                                   .arg(leftBlack)
                                   .arg(rightBlack)
                                   .arg(pictureColour)));
    // No row or column of the screen in the window's own colour: no bar, strip or panel left.
    const QColor window = main()->palette().color(QPalette::Window);
    // A leftover strip would fill most of a row or column with the window colour, whereas
    // scattered pixels of that colour in the picture stay below half.
    for (int y = 0; y < shot.height(); ++y)
        QVERIFY2(colourShare(shot.copy(0, y, shot.width(), 1), window) < 0.5,
                 qPrintable(QStringLiteral("row %1").arg(y)));
    for (int x = 0; x < shot.width(); ++x)
        QVERIFY2(colourShare(shot.copy(x, 0, 1, shot.height()), window) < 0.5,
                 qPrintable(QStringLiteral("column %1").arg(x)));

    // A move brings them back, and they show on screen again.
    pointAtThePicture();
    QTRY_VERIFY_WITH_TIMEOUT(controlsShow(), timeout);
    // A visible widget need not be painted yet, so the screen itself is asked whether the bar
    // covers its place again.
    QVERIFY(within(timeout, [&] {
        return colourShare(screenImage(child("transportView")), window) > 0.5;
    }));
    keepScreenshot(QStringLiteral("fullscreen-shown"));
}

// Uses the real default idle time, where the other cases shorten it. Only hiding too early is a
// failure of the measured time; a slow machine may take longer, within the wait.
void FullScreenControlsTest::hidesAfterThreeStillSeconds()
{
    playing(QStringLiteral("minute.mp4"));
    enterFullScreen();
    // The clock runs from before the idle time is set and the pointer last moved: it cannot
    // count more than the pointer rested.
    QElapsedTimer still;
    still.start();
    autoHide()->setIdleTime(FullScreenAutoHide::defaultIdleTime);
    pointAtThePicture();
    QTRY_VERIFY_WITH_TIMEOUT(controlsShow(), timeout);
    QTRY_VERIFY_WITH_TIMEOUT(controlsGone(), 30000);
    // Five percent off three seconds gives the lower limit of 2850 ms.
    const qint64 elapsed = still.elapsed();
    // Qt's coarse timers may fire up to 5 % early.
    QVERIFY2(elapsed >= 2850, qPrintable(QStringLiteral("hid after %1 ms").arg(elapsed)));
    QTRY_COMPARE_WITH_TIMEOUT(pointerShown(), std::optional<bool>(false), timeout);
}

// Qt keeps the focus on a hidden widget that has no visible one to hand it to: the list has the
// keyboard again when it shows.
void FullScreenControlsTest::theKeyboardGoesBackWhereItWas()
{
    playing(QStringLiteral("minute.mp4"));
    enterFullScreen();
    auto* list = main()->findChild<QAbstractItemView*>(QStringLiteral("playlistList"));
    QVERIFY(list);
    // The focus has to be on the list before anything hides, as its return there is what the case
    // checks.
    list->setFocus();
    QTRY_VERIFY(list->hasFocus());
    hideThem();
    // Shows that the list really went away, so keeping the focus below is not trivial.
    QVERIFY(!list->isVisible());
    pointAtThePicture();
    QTRY_VERIFY_WITH_TIMEOUT(controlsShow(), timeout);
    QVERIFY(list->hasFocus());
}

// Proves that nothing happens by waiting until Escape has reached the program and then comparing
// action, playback, geometry and controls with what they were.
void FullScreenControlsTest::escapeOutsideFullScreenDoesNothing()
{
    playing(QStringLiteral("minute.mp4"));
    if (main()->isFullScreen())
        app_->commands()->fullScreen()->trigger();
    // The state may change before the window has shrunk. Waiting for the smaller width as well
    // keeps a late resize from spoiling the geometry recorded next.
    QTRY_VERIFY_WITH_TIMEOUT(!main()->windowHandle()->windowStates().testFlag(
                                 Qt::WindowFullScreen) &&
                                 main()->width() < main()->screen()->geometry().width(),
                             timeout);
    const QRect normal = main()->geometry();
    QAction* leave = app_->commands()->leaveFullScreen();
    // A disabled action does not answer its shortcut, which leaves Escape without effect here.
    QVERIFY(!leave->isEnabled());
    QSignalSpy triggered(leave, &QAction::triggered);
    KeySeen escape(Qt::Key_Escape);
    QVERIFY(pressKeys(QStringLiteral("Escape")));
    // Without this wait the checks below could run before the key arrives and would pass for
    // nothing.
    QTRY_VERIFY_WITH_TIMEOUT(escape.count > 0, timeout);
    QCOMPARE(triggered.size(), 0);
    QVERIFY(store().isPlaying());
    QCOMPARE(main()->geometry(), normal);
    QVERIFY(controlsShow());
}

// Widgets need a full QApplication, which this macro creates before any case runs.
QTEST_MAIN(FullScreenControlsTest)
#include "tst_fullscreencontrols.moc"

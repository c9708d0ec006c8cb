#include "app/quiveraapp.h"
#include "core/playerstore.h"
#include "support/randomrun.h"
#include "support/testmedia.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QFileDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QSlider>
#include <QTest>
#include <QWindow>

#include <memory>

// The main window of the real program (in this process, on libVLC) under random user input
// through the window system's path: keys to whichever window has the focus, clicks and drags
// on the transport bar and the list, full screen in and out, the error alert answered when it
// shows, files handed over from outside. After every action and while waiting, every promise
// of brokenStorePromise() holds. A failure names the seed and the step:
//
//   QUIVERA_RANDOM_SEED=N QUIVERA_RANDOM_STEPS=M tools/rig.sh build/tests/app/tst_randomwindow
//
// replays it (as far as the timing of libVLC allows). tools/random-use.sh runs new seeds.
namespace {

constexpr quint32 ciSeed = 20241218;
constexpr int ciSteps = 600;

const QStringList mediaNames = {
    QStringLiteral("video.mp4"), QStringLiteral("audio.mp3"),   QStringLiteral("seek.mp4"),
    QStringLiteral("audio.ogg"), QStringLiteral("video.webm"),  QStringLiteral("audio.wav"),
    QStringLiteral("video.mkv"), QStringLiteral("invalid.mp4"), QStringLiteral("empty.mp4"),
};

struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* name;
};

// The keys a user presses in the player; not the ones that quit, minimise or open a panel.
const Key keys[] = {
    {Qt::Key_Space, Qt::NoModifier, "Space"},
    {Qt::Key_Left, Qt::NoModifier, "Left"},
    {Qt::Key_Right, Qt::NoModifier, "Right"},
    {Qt::Key_M, Qt::NoModifier, "M"},
    {Qt::Key_Left, Qt::ControlModifier, "Ctrl+Left"},
    {Qt::Key_Right, Qt::ControlModifier, "Ctrl+Right"},
    {Qt::Key_Up, Qt::ControlModifier, "Ctrl+Up"},
    {Qt::Key_Down, Qt::ControlModifier, "Ctrl+Down"},
    {Qt::Key_Period, Qt::ControlModifier, "Ctrl+."},
    {Qt::Key_F11, Qt::NoModifier, "F11"},
    {Qt::Key_Up, Qt::NoModifier, "Up"},
    {Qt::Key_Down, Qt::NoModifier, "Down"},
    {Qt::Key_Delete, Qt::NoModifier, "Delete"},
    {Qt::Key_Return, Qt::NoModifier, "Return"},
    {Qt::Key_Escape, Qt::NoModifier, "Escape"},
    {Qt::Key_BracketLeft, Qt::NoModifier, "["},
    {Qt::Key_BracketRight, Qt::NoModifier, "]"},
    {Qt::Key_Equal, Qt::NoModifier, "="},
};

const char* const transportButtons[] = {
    "previousButton", "skipBackButton", "playPauseButton", "skipForwardButton",
    "nextButton",     "muteButton",     "fullScreenButton",
};
const char* const listButtons[] = {"removeButton", "moveUpButton", "moveDownButton"};

} // namespace

class RandomWindowTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void randomInputKeepsEveryPromise();

private:
    QString act(QRandomGenerator& random);
    QString pressKey(const Key& key);
    // Clicks `widget` at `at` (its own coordinates) through its window, as the window system
    // would: a window blocked by the alert does not take it.
    QString click(QWidget* widget, QPoint at, const QString& what, bool twice = false);
    QString drag(QSlider* slider, QRandomGenerator& random);
    QPoint pointOnSlider(QSlider* slider, QRandomGenerator& random) const;
    QMainWindow* main() const { return app_->mainWindow(); }

    std::unique_ptr<SettingsSandbox> settings_;
    std::unique_ptr<QuiveraApp> app_;
};

void RandomWindowTest::init()
{
    settings_ = std::make_unique<SettingsSandbox>();
}

void RandomWindowTest::cleanup()
{
    app_.reset();
    settings_.reset();
}

QString RandomWindowTest::pressKey(const Key& key)
{
    // The window system sends keys to the window that has the focus: the alert while it shows.
    QWindow* target = QGuiApplication::focusWindow();
    if (!target)
        target = main()->windowHandle();
    QTest::keyClick(target, key.key, key.modifiers);
    return QStringLiteral("key %1 to %2").arg(QLatin1String(key.name), target->objectName());
}

QString RandomWindowTest::click(QWidget* widget, QPoint at, const QString& what, bool twice)
{
    if (!widget || !widget->isVisible())
        return QStringLiteral("(%1 hidden)").arg(what);
    QWindow* window = widget->window()->windowHandle();
    const QPoint inWindow = window->mapFromGlobal(widget->mapToGlobal(at));
    if (twice)
        QTest::mouseDClick(window, Qt::LeftButton, {}, inWindow);
    else
        QTest::mouseClick(window, Qt::LeftButton, {}, inWindow);
    return (twice ? QStringLiteral("double-click ") : QStringLiteral("click ")) + what;
}

QPoint RandomWindowTest::pointOnSlider(QSlider* slider, QRandomGenerator& random) const
{
    return QPoint(random.bounded(std::max(1, slider->width())), slider->height() / 2);
}

QString RandomWindowTest::drag(QSlider* slider, QRandomGenerator& random)
{
    if (!slider->isVisible())
        return QStringLiteral("(%1 hidden)").arg(slider->objectName());
    QWindow* window = slider->window()->windowHandle();
    const auto inWindow = [&](QPoint at) {
        return window->mapFromGlobal(slider->mapToGlobal(at));
    };
    const QPoint from = pointOnSlider(slider, random);
    const QPoint to = pointOnSlider(slider, random);
    QTest::mousePress(window, Qt::LeftButton, {}, inWindow(from));
    for (int i = 1; i <= 4; ++i)
        QTest::mouseMove(window, inWindow(from + (to - from) * i / 4), 15);
    QTest::mouseRelease(window, Qt::LeftButton, {}, inWindow(to));
    return QStringLiteral("drag %1 from %2 to %3")
        .arg(slider->objectName())
        .arg(from.x())
        .arg(to.x());
}

QString RandomWindowTest::act(QRandomGenerator& random)
{
    PlayerStore& store = app_->store();
    // Play with an empty list opens the open panel; this user cancels it. (Keys typed into it
    // could ask Qt's own questions, which wait in a loop of their own.)
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (qobject_cast<QFileDialog*>(window) && window->isVisible()) {
            QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
            return QStringLiteral("cancel the open panel");
        }
    }
    QMessageBox* alert = app_->contentView()->errorAlert();
    // A user answers the alert sooner or later.
    if (alert && alert->isVisible() && random.bounded(3) == 0) {
        if (random.bounded(2))
            return click(alert->findChild<QAbstractButton*>(QStringLiteral("errorAlertAccept")),
                         QPoint(10, 10), QStringLiteral("Aceptar"));
        return pressKey(Key{Qt::Key_Escape, Qt::NoModifier, "Escape"});
    }

    const int kind = random.bounded(100);
    if (kind < 40)
        return pressKey(keys[random.bounded(int(std::size(keys)))]);
    if (kind < 65) {
        const char* name = transportButtons[random.bounded(int(std::size(transportButtons)))];
        return click(main()->findChild<QWidget*>(QString::fromLatin1(name)), QPoint(8, 8),
                     QString::fromLatin1(name));
    }
    if (kind < 75) {
        auto* slider = main()->findChild<QSlider*>(random.bounded(2) ? "positionSlider"
                                                                       : "volumeSlider");
        if (random.bounded(2))
            return drag(slider, random);
        return click(slider, pointOnSlider(slider, random), slider->objectName());
    }
    if (kind < 88) {
        auto* list = main()->findChild<QAbstractItemView*>(QStringLiteral("playlistList"));
        const int rows = list && list->model() ? list->model()->rowCount() : 0;
        if (rows == 0)
            return QStringLiteral("(empty list)");
        const int row = random.bounded(rows);
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        if (!rect.isValid() || !list->viewport()->rect().contains(rect.center()))
            return QStringLiteral("(row %1 out of sight)").arg(row);
        return click(list->viewport(), rect.center(), QStringLiteral("row %1").arg(row),
                     random.bounded(3) == 0);
    }
    if (kind < 95) {
        const bool clear = random.bounded(8) == 0;
        const char* name =
            clear ? "clearButton" : listButtons[random.bounded(int(std::size(listButtons)))];
        return click(main()->findChild<QWidget*>(QString::fromLatin1(name)), QPoint(6, 6),
                     QString::fromLatin1(name));
    }
    // Files handed over from outside (the file manager, a second start), now and then.
    if (store.playlist().items.size() >= 12)
        return QStringLiteral("(list full)");
    QList<QUrl> urls;
    QStringList names;
    for (int i = 0, n = 1 + random.bounded(2); i < n; ++i) {
        names << mediaNames.at(random.bounded(int(mediaNames.size())));
        urls << testMediaUrl(names.last());
    }
    app_->delegate().openFiles(urls);
    return QStringLiteral("hand over %1").arg(names.join(' '));
}

void RandomWindowTest::randomInputKeepsEveryPromise()
{
    const quint32 seed = seedFrom("QUIVERA_RANDOM_SEED", ciSeed);
    const int steps = countFrom("QUIVERA_RANDOM_STEPS", ciSteps);
    qInfo("seed %u, %d steps (QUIVERA_RANDOM_SEED=%u QUIVERA_RANDOM_STEPS=%d replays it)", seed,
          steps, seed, steps);
    QRandomGenerator random(seed);

    app_ = std::make_unique<QuiveraApp>(
        QStringList{QStringLiteral("quivera"), testMediaPath(QStringLiteral("video.mp4")),
                    testMediaPath(QStringLiteral("audio.mp3")),
                    testMediaPath(QStringLiteral("seek.mp4")),
                    testMediaPath(QStringLiteral("audio.ogg"))});
    app_->start();
    QVERIFY(QTest::qWaitForWindowExposed(main()));
    main()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(main()));
    PlayerStore& store = app_->store();
    store.setVolume(0);
    RandomRun run(store, seed);
    int fullScreens = 0;
    bool wasFullScreen = false;
    const bool passed = run.run(
        steps, random,
        [&] {
            wasFullScreen = main()->isFullScreen();
            return act(random);
        },
        [&](int step) {
            fullScreens += !wasFullScreen && main()->isFullScreen();
            if (main()->isVisible())
                return true;
            QTest::qFail(qPrintable(QStringLiteral("seed %1, step %2: the window went away")
                                        .arg(seed)
                                        .arg(step)),
                         __FILE__, __LINE__);
            return false;
        });
    if (!passed)
        return;
    qInfo("%d actions; playback started %d times, %d error messages, full screen %d times; "
          "longest event-loop gap %lld ms (%s)",
          steps, run.played(), run.messages(), fullScreens, run.longestGapMs(),
          qPrintable(run.longestGapWhere()));
}

QTEST_MAIN(RandomWindowTest)
#include "tst_randomwindow.moc"

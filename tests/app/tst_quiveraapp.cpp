/*
 * Drives the real program object in the test process: launches it with chosen arguments, then
 * checks the store, the widgets and the pixels on screen. Most tests go through launch(), which
 * returns once the main window is exposed or the wait gives up, and reach everything else through
 * the app object: store, delegate, commands and windows. Widgets are found by object name and
 * compared with the Spanish texts a user reads. Engine and window system answer later, so their
 * effects are polled with a timeout, while what the store does at once is compared directly. The
 * tests about quitting run the application's event loop themselves and check its exit code.
 */
#include "app/quiveraapp.h"
#include "core/playerstore.h"
#include "support/testmedia.h"
#include "support/windowtesting.h"
#include "ui/contentview.h"

#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <memory>

#include <sys/stat.h>

namespace {

// Expected both as the store's error and as the alert's informative text, so it has to match the
// program's wording to the letter.
const QString noLocalFiles = QStringLiteral(
    "No se encontraron archivos locales. Arrastra archivos de audio o vídeo, no carpetas.");

// Prefers the dynamic property "fullText" to the label's text, so a label that displays something
// shorter is still compared by its whole text. A label that isn't found yields "<missing name>",
// which makes the comparison fail with the name in its message instead of dereferencing null.
QString labelText(QWidget* root, const char* name)
{
    auto* label = root->findChild<QLabel*>(QString::fromLatin1(name));
    if (!label)
        return QStringLiteral("<missing %1>").arg(QString::fromLatin1(name));
    const QVariant full = label->property("fullText");
    return full.isValid() ? full.toString() : label->text();
}

// Searches all descendants and gives null when none has that object name, so the names used in the
// tests must stay in step with those the widgets set.
QWidget* child(QWidget* root, const char* name)
{
    return root->findChild<QWidget*>(QString::fromLatin1(name));
}

// Runs the event loop until the program ends it; a hang detector ends it after 20 s with 1 and
// sets `timedOut`.
int runUntilQuit(bool& timedOut)
{
    // Lives on the stack: a normal quit destroys it on return, so its timeout can't fire later and
    // write through the captured reference.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, qApp, [&] {
        timedOut = true;
        qApp->exit(1);
    });
    watchdog.start(20000);
    return qApp->exec();
}

} // namespace

// Qt Test runs the private slots as tests, in the order declared, except init() and cleanup(),
// which it calls before and after each of them.
class TestQuiveraApp : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void delegateQueuesUntilMainViewReady();
    void idleWindow();
    void startedWithTwoFilesPlaysTheFirst();
    void audioKeepsTheOverlay();
    void fileOpenedWhileRunningPlaysAtOnce();
    void folderShowsTheAlert();
    void aFifoOnTheCommandLineIsNoMediaFile();
    void folderAtStartAlertsOverTheWindow();
    void aboutWindowExistsOnce();
    void closingTheMainWindowQuits();
    void quitKeepsTheWindowAnsweringWhileTheEngineStops();
    void windowsDestroyedFromOutside();

private:
    std::unique_ptr<QuiveraApp> launch(const QStringList& files);

    // Declared before app_, so that even implicit destruction, which runs in reverse order, takes
    // the app down before the sandbox.
    std::unique_ptr<SettingsSandbox> settings_;
    std::unique_ptr<QuiveraApp> app_;
};

void TestQuiveraApp::init()
{
    // Must exist before a test builds its app, which is why launch() is called from the tests and
    // not from here.
    settings_ = std::make_unique<SettingsSandbox>();
}

void TestQuiveraApp::cleanup()
{
    // The app goes first, so whatever it does with its settings while being destroyed still
    // happens inside the sandbox.
    app_.reset();
    settings_.reset();
}

// Puts the program name in front, as in a real argument list, so `files` starts at index 1. The
// caller has to keep the result in app_ for cleanup() to destroy it in the right order.
std::unique_ptr<QuiveraApp> TestQuiveraApp::launch(const QStringList& files)
{
    auto app = std::make_unique<QuiveraApp>(QStringList{QStringLiteral("quivera")} + files);
    app->start();
    // Only a warning: QVERIFY returns without a value, which a function with a result can't do.
    // The caller's own checks then decide whether the test fails.
    if (!QTest::qWaitForWindowExposed(app->mainWindow()))
        qWarning("main window not exposed");
    return app;
}

// Needs no window: a bare delegate and store show the hand-over. Before the main view is ready,
// openFiles() asks once for the main window and keeps the URLs; flushing afterwards passes them on
// in order and makes the first one current.
void TestQuiveraApp::delegateQueuesUntilMainViewReady()
{
    PlayerStore store(false);
    AppDelegate delegate;
    int opened = 0;
    delegate.setOpenMain([&] { ++opened; });
    delegate.setStore(&store);
    const QList<QUrl> files{testMediaUrl("video.mp4"), testMediaUrl("audio.mp3")};
    delegate.openFiles(files);
    QCOMPARE(opened, 1);
    QCOMPARE(delegate.pendingURLs(), files);
    QVERIFY(store.playlist().items.isEmpty());

    delegate.setMainViewReady();
    delegate.flushPendingURLs();
    QVERIFY(delegate.pendingURLs().isEmpty());
    QCOMPARE(store.playlist().items.size(), 2);
    QCOMPARE(store.playlist().items.at(0).url, files.at(0));
    QCOMPARE(store.playlist().items.at(1).url, files.at(1));
    QCOMPARE(store.playlist().currentID, store.playlist().items.at(0).id);
    // No QuiveraApp owns this store, so the test shuts it down itself.
    store.shutDown();
}

void TestQuiveraApp::idleWindow()
{
    app_ = launch({});
    QMainWindow* main = app_->mainWindow();
    QVERIFY(main);
    QCOMPARE(main->windowTitle(), QStringLiteral("Quivera"));
    QCOMPARE(main->size(), QSize(1100, 680));
    QVERIFY(app_->delegate().mainViewReady());

    QWidget* overlay = child(main, "idleOverlay");
    QVERIFY(overlay && overlay->isVisible());
    QVERIFY(child(main, "overlayIcon")->isVisible());
    QCOMPARE(labelText(main, "overlayTitle"), QStringLiteral("Dale al play."));
    QCOMPARE(labelText(main, "overlaySubtitle"),
             QStringLiteral("Tus vídeos y tu música, a gusto."));
    auto* button = main->findChild<QPushButton*>("overlayOpenButton");
    QVERIFY(button && button->isVisible());
    QCOMPARE(button->text(), QStringLiteral("Abrir archivos…"));
    QVERIFY(child(main, "overlayHint")->isVisible());
    QCOMPARE(labelText(main, "overlayHint"), QStringLiteral("O arrástralos a esta ventana"));
    QCOMPARE(labelText(main, "stripName"), QStringLiteral("Quivera"));
    QCOMPARE(labelText(main, "stripStatus"), QStringLiteral("Listo para reproducir"));
    QVERIFY(!child(main, "loadingIndicator")->isVisible());
    QVERIFY(!child(main, "dropHighlight")->isVisible());

    // The overlay really is on screen: white title text over black.
    QWidget* title = child(main, "overlayTitle");
    // Polled, because a visible widget may not be painted on screen yet. The strokes of the text
    // cover little of the label, hence the low threshold.
    QTRY_VERIFY_WITH_TIMEOUT(colourShare(screenImage(title), Qt::white) > 0.02, 10000);
    keepScreenshot("idle");
}

void TestQuiveraApp::startedWithTwoFilesPlaysTheFirst()
{
    app_ = launch({testMediaPath("seek.mp4"), testMediaPath("audio.mp3")});
    PlayerStore& store = app_->store();
    QCOMPARE(store.playlist().items.size(), 2);
    QCOMPARE(store.playlist().items.at(0).url, testMediaUrl("seek.mp4"));
    QCOMPARE(store.playlist().items.at(1).url, testMediaUrl("audio.mp3"));
    QCOMPARE(store.playlist().currentID, store.playlist().items.at(0).id);
    // By the time launch() returns the main view is ready, so the files from the command line have
    // already left the queue.
    QVERIFY(app_->delegate().pendingURLs().isEmpty());

    // The playlist is filled at once, but whether there is a picture is known only after the
    // engine has opened the file.
    QTRY_VERIFY_WITH_TIMEOUT(store.hasVideo(), 20000);
    QMainWindow* main = app_->mainWindow();
    QVERIFY(!child(main, "idleOverlay")->isVisible());
    QCOMPARE(labelText(main, "stripName"), QStringLiteral("seek.mp4"));
    // The picture is in the video area: the colour bars fill a good part of it.
    QWidget* area = child(main, "videoArea");
    QTRY_VERIFY_WITH_TIMEOUT(colourfulShare(screenImage(area)) > 0.25, 20000);
    keepScreenshot("playing");
}

void TestQuiveraApp::audioKeepsTheOverlay()
{
    app_ = launch({testMediaPath("audio.mp3")});
    PlayerStore& store = app_->store();
    QTRY_VERIFY_WITH_TIMEOUT(store.isPlaying() && !store.isLoading(), 20000);
    QMainWindow* main = app_->mainWindow();
    QWidget* overlay = child(main, "idleOverlay");
    QVERIFY(overlay->isVisible());
    QVERIFY(!store.hasVideo());
    // The overlay shows the name without its extension; the strip below is expected to keep it, as
    // "audio.mp3".
    QCOMPARE(labelText(main, "overlayTitle"), QStringLiteral("audio"));
    // The status follows the engine's events, which may trail its state by a moment.
    QTRY_COMPARE_WITH_TIMEOUT(store.status(), QStringLiteral("Reproduciendo"), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(labelText(main, "overlaySubtitle"), store.status(), 5000);
    QVERIFY(!child(main, "overlayOpenButton")->isVisible());
    QVERIFY(!child(main, "overlayHint")->isVisible());
    QCOMPARE(labelText(main, "stripName"), QStringLiteral("audio.mp3"));
    // Clicks pass through to what lies beneath, in Qt and in the X server.
    QVERIFY(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
    // The overlay has a native window of its own. The widget attribute affects only Qt's delivery
    // of events, so the window needs the input flag as well.
    QVERIFY(overlay->windowHandle());
    QVERIFY(overlay->windowHandle()->flags().testFlag(Qt::WindowTransparentForInput));
    keepScreenshot("audio");

    // With nothing current the overlay takes clicks again.
    store.clear();
    // Only the attribute is polled; once it has changed, the window flag must already have changed
    // with it.
    QTRY_VERIFY(!overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
    QVERIFY(!overlay->windowHandle()->flags().testFlag(Qt::WindowTransparentForInput));
}

void TestQuiveraApp::fileOpenedWhileRunningPlaysAtOnce()
{
    app_ = launch({testMediaPath("audio.mp3")});
    PlayerStore& store = app_->store();
    QTRY_VERIFY_WITH_TIMEOUT(store.isPlaying(), 20000);
    app_->delegate().openFiles({testMediaUrl("seek.mp4")});
    QVERIFY(app_->delegate().pendingURLs().isEmpty());
    QCOMPARE(store.playlist().items.size(), 2);
    // Unlike two files given at start, where the first is current, a file handed over during
    // playback is appended and becomes current itself: index 1 of 2.
    QCOMPARE(store.playlist().currentID, store.playlist().items.at(1).id);
    QTRY_VERIFY_WITH_TIMEOUT(store.hasVideo(), 20000);
}

void TestQuiveraApp::folderShowsTheAlert()
{
    app_ = launch({});
    PlayerStore& store = app_->store();
    QTemporaryDir folder;
    // The folder exists and is a local URL, so it is refused for being a folder. The error is set
    // before openFiles() returns; the alert may appear later.
    app_->delegate().openFiles({QUrl::fromLocalFile(folder.path())});
    QVERIFY(store.playlist().items.isEmpty());
    QCOMPARE(store.error(), std::optional<QString>(noLocalFiles));

    QMessageBox* alert = app_->contentView()->errorAlert();
    QVERIFY(alert);
    QTRY_VERIFY(alert->isVisible());
    QCOMPARE(alert->windowTitle(), QStringLiteral("No se pudo abrir el archivo"));
    QCOMPARE(alert->informativeText(), noLocalFiles);
    QCOMPARE(alert->buttons().size(), 1);
    auto* accept = qobject_cast<QPushButton*>(alert->buttons().first());
    QCOMPARE(accept->text(), QStringLiteral("Aceptar"));
    QVERIFY(QTest::qWaitForWindowExposed(alert));
    keepScreenshot("alert");

    QTest::mouseClick(accept, Qt::LeftButton);
    QTRY_VERIFY(!alert->isVisible());
    // Accepting the alert also clears the store's error, so it doesn't stay set after the user has
    // answered.
    QCOMPARE(store.error(), std::nullopt);
}

void TestQuiveraApp::aFifoOnTheCommandLineIsNoMediaFile()
{
    // Opening a FIFO waits for a writer: once it blocked the program before its window showed.
    QTemporaryDir dir;
    // The name ends like a video's, so a check of the extension alone would let it through.
    const QString fifo = dir.filePath(QStringLiteral("f.mp4"));
    // Mode 0600 lets the owner read it, so permissions can't be the reason for refusing it. No
    // writer ever opens it.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    app_ = launch({fifo});
    QVERIFY(app_->mainWindow()->isVisible());
    QVERIFY(app_->store().playlist().items.isEmpty());
    QCOMPARE(app_->store().error(), std::optional<QString>(noLocalFiles));
}

// The error comes while the main window is shown but not yet placed by the window manager:
// the alert waits for it and opens over its centre, window-modal.
void TestQuiveraApp::folderAtStartAlertsOverTheWindow()
{
    QTemporaryDir folder;
    app_ = launch({folder.path()});
    QMainWindow* main = app_->mainWindow();
    QCOMPARE(app_->store().error(), std::optional<QString>(noLocalFiles));
    QMessageBox* alert = app_->contentView()->errorAlert();
    QVERIFY(alert);
    QTRY_VERIFY(alert->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(alert));
    QCOMPARE(alert->window()->parentWidget()->window(), main);
    QCOMPARE(alert->windowModality(), Qt::WindowModal);
    // Horizontal plus vertical distance between the centres: 2 and 2 pixels off gives 4 and
    // passes, 3 and 2 gives 5 and does not. Polled below, as the window manager may still be
    // moving the windows.
    const auto offCentre = [&] {
        return (alert->geometry().center() - main->geometry().center()).manhattanLength();
    };
    QTRY_VERIFY2(offCentre() <= 4, qPrintable(QStringLiteral("alert %1,%2 window %3,%4")
                                                  .arg(alert->geometry().center().x())
                                                  .arg(alert->geometry().center().y())
                                                  .arg(main->geometry().center().x())
                                                  .arg(main->geometry().center().y())));
    keepScreenshot("alert-at-start");
}

void TestQuiveraApp::aboutWindowExistsOnce()
{
    app_ = launch({});
    // The window is created on first use, so there is none until the command is triggered.
    QVERIFY(!app_->aboutWindow());
    app_->commands()->about()->trigger();
    QWidget* about = app_->aboutWindow();
    QVERIFY(about);
    QVERIFY(QTest::qWaitForWindowExposed(about));
    QCOMPARE(about->windowTitle(), QStringLiteral("Acerca de Quivera"));
    QCOMPARE(about->size(), QSize(530, 590));
    keepScreenshot("about");
    about->close();
    app_->commands()->about()->trigger();
    // Closing only hides it: the second trigger must show the same object again, not a new one.
    QCOMPARE(app_->aboutWindow(), about);
    QVERIFY(about->isVisible());

    app_->openWindow(QStringLiteral("main"));
    QCOMPARE(qApp->topLevelWidgets().count(app_->mainWindow()), 1);
}

void TestQuiveraApp::closingTheMainWindowQuits()
{
    app_ = launch({testMediaPath("seek.mp4")});
    PlayerStore& store = app_->store();
    QTRY_VERIFY_WITH_TIMEOUT(store.isPlaying(), 20000);
    QVERIFY(store.timer());

    bool timedOut = false;
    // Queued, so the window closes once the loop is running; a quit requested before exec() would
    // have no effect.
    QTimer::singleShot(0, app_->mainWindow(), [this] { app_->mainWindow()->close(); });
    const int status = runUntilQuit(timedOut);
    QVERIFY(!timedOut);
    QCOMPARE(status, 0);
    // The teardown ran: no timer, nothing playing, the engine stopped.
    QVERIFY(!store.timer());
    QVERIFY(!store.isPlaying());
    QVERIFY(!store.enginePlayer().isPlaying());
}

// A stop in the last second of an MP3 lasts as long as the audio still buffered: the quit
// waits for it with its event loop turning, and nothing the user does meanwhile starts
// playback again.
void TestQuiveraApp::quitKeepsTheWindowAnsweringWhileTheEngineStops()
{
    app_ = launch({testMediaPath("audio.mp3")});
    PlayerStore& store = app_->store();
    // A duration above 2 keeps the seek target below positive. For a 10 s file it seeks to 8.8 and
    // goes on once past 9.1, so less than 0.9 s is left when the quit comes.
    QTRY_VERIFY_WITH_TIMEOUT(store.isPlaying() && store.duration() > 2, 20000);
    store.seek(store.duration() - 1.2);
    QTRY_VERIFY_WITH_TIMEOUT(store.elapsed() > store.duration() - 0.9, 20000);

    // Counts timer ticks that arrive between the quit request and the engine's stop. A stop that
    // blocked the thread would leave it at zero.
    int turnsWhileStopping = 0;
    QTimer ticker;
    ticker.setInterval(1);
    connect(&ticker, &QTimer::timeout, this, [&] {
        if (app_->isQuitting() && !store.engineCaughtUp())
            ++turnsWhileStopping;
    });
    ticker.start();
    QStringList statusesWhileQuitting;
    // Records each status announced during the quit; one that isn't "Detenido" would mean the key
    // press below had revived playback.
    connect(&store, &PlayerStore::statusChanged, this, [&] {
        if (app_->isQuitting())
            statusesWhileQuitting << store.status();
    });
    QMainWindow* main = app_->mainWindow();
    QTimer::singleShot(0, main, [main] {
        QuiveraApp::quitApplication();
        // Play/pause while the engine stops: it must not reach the store.
        QTest::keyClick(main, Qt::Key_Space);
    });
    bool timedOut = false;
    QCOMPARE(runUntilQuit(timedOut), 0);
    QVERIFY(!timedOut);
    QVERIFY2(turnsWhileStopping > 0, "the event loop stood still while the engine stopped");
    for (const QString& status : std::as_const(statusesWhileQuitting))
        QCOMPARE(status, QStringLiteral("Detenido"));
    QVERIFY(!store.isPlaying());
    QVERIFY(store.engineCaughtUp());
    QVERIFY(!store.enginePlayer().isPlaying());
    QVERIFY(!main->isVisible());
}

// `xdotool windowclose` destroys a window behind Qt's back. The main window then ends as if
// closed: here the About window is still open, so the program goes on, stopped, and the main
// window is made afresh when asked for; the lost About window goes too, and the program ends.
void TestQuiveraApp::windowsDestroyedFromOutside()
{
    app_ = launch({testMediaPath("seek.mp4")});
    PlayerStore& store = app_->store();
    // Once the picture shows: Mesa's software EGL crashes when the window goes while libVLC
    // is still creating its video output in it, before anything of ours can answer.
    QTRY_VERIFY_WITH_TIMEOUT(store.hasVideo(), 20000);
    QWidget* area = child(app_->mainWindow(), "videoArea");
    QTRY_VERIFY_WITH_TIMEOUT(colourfulShare(screenImage(area)) > 0.25, 20000);
    app_->openWindow(QStringLiteral("about"));
    QVERIFY(QTest::qWaitForWindowExposed(app_->aboutWindow()));
    // Waits for xdotool to finish and is true only for exit code 0, so a tool that is missing or
    // crashes fails the test too.
    const auto destroyFromOutside = [](QWidget* window) {
        return QProcess::execute(QStringLiteral("xdotool"),
                                 {QStringLiteral("windowclose"),
                                  QString::number(window->winId())}) == 0;
    };

    // A QPointer turns null when its object is deleted, so the wait below proves the widget is
    // gone and not merely hidden.
    QPointer<QMainWindow> lostMain = app_->mainWindow();
    QVERIFY(destroyFromOutside(lostMain));
    QTRY_VERIFY(!lostMain);
    QVERIFY(!store.isPlaying());
    QVERIFY(!store.enginePlayer().isPlaying());
    app_->activate();
    QVERIFY(app_->mainWindow());
    QVERIFY(QTest::qWaitForWindowExposed(app_->mainWindow()));

    bool quit = false;
    connect(qApp, &QCoreApplication::aboutToQuit, this, [&] { quit = true; });
    app_->mainWindow()->close();
    // The About window is still open, so closing the main one must not end the program.
    QVERIFY(!quit);
    QPointer<QWidget> lostAbout = app_->aboutWindow();
    QVERIFY(destroyFromOutside(lostAbout));
    // The last window gone: the event loop would end here.
    QTimer watchdog;
    // Exit code 1 tells a hang from the program ending by itself, which gives 0.
    connect(&watchdog, &QTimer::timeout, qApp, [] { qApp->exit(1); });
    watchdog.start(20000);
    QCOMPARE(qApp->exec(), 0);
    QVERIFY(!lostAbout);
}

// Creates one QApplication for the whole run; the tests build and destroy their QuiveraApp objects
// within it.
QTEST_MAIN(TestQuiveraApp)
#include "tst_quiveraapp.moc"

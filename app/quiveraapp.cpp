#include "app/quiveraapp.h"

#include "app/commandline.h"
#include "app/lostwindowwatch.h"
#include "app/menucommands.h"
#include "app/mpris.h"
#include "app/screensaverinhibit.h"
#include "app/trackmenus.h"
#include "core/playerstore.h"
#include "ui/aboutview.h"
#include "ui/commands.h"
#include "ui/contentview.h"
#include "ui/icons.h"
#include "ui/openpanel.h"
#include "ui/trackcommands.h"

#include <QApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QBoxLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QTimer>
#include <QToolBar>

#include <algorithm>

namespace {

// The program's QuiveraApp, for the static quitApplication() (a menu's, a signal's and
// MPRIS's way out).
QuiveraApp* runningApp = nullptr;

// Every input a user can give the window.
bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::Drop:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
        return true;
    default:
        return false;
    }
}

} // namespace

QuiveraApp::QuiveraApp(const QStringList& arguments, QObject* parent)
    : QObject(parent),
      arguments_(arguments),
      subtitleFiles_(subtitleArguments(arguments)),
      persistPreferences_(persistPreferencesFor(arguments)),
      diagnosticsRequested_(requestsDiagnostics(arguments)),
      resumes_(resumesFor(arguments))
{
    describeApplication();
    connect(qApp, &QCoreApplication::aboutToQuit, this, &QuiveraApp::terminate);
    runningApp = this;
}

QuiveraApp::~QuiveraApp()
{
    if (runningApp == this)
        runningApp = nullptr;
    terminate();
    // Windows first: the video surface refers to the store's player.
    delete aboutWindow_.data();
    delete mainWindow_.data();
    store_.reset();
}

void QuiveraApp::describeApplication()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Quivera"));
    QCoreApplication::setApplicationName(QStringLiteral("Quivera"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUIVERA_VERSION));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Quivera"));
    QGuiApplication::setDesktopFileName(QStringLiteral(QUIVERA_APP_ID));
    if (const QIcon icon = appWindowIcon(); !icon.isNull())
        QApplication::setWindowIcon(icon);
}

SingleInstance::Role QuiveraApp::claimSessionBus()
{
    QPointer<QuiveraApp> self(this);
    SingleInstance::Handlers handlers{
        [self] {
            if (self)
                self->activate();
        },
        [self](const QList<QUrl>& urls) {
            if (self)
                self->delegate().openFiles(urls);
        },
        [self](const QList<QUrl>& urls) {
            if (self)
                self->delegate().appendFiles(urls);
        },
        [self] { return !self || self->quitting_; },
    };
    return SingleInstance::claim(QStringLiteral(QUIVERA_APP_ID), handlers, this, nullptr);
}

PlayerStore& QuiveraApp::store()
{
    if (!store_) {
        store_ = std::make_unique<PlayerStore>(persistPreferences_);
        // The diagnostics neither read nor write the memory. It starts loading here, long
        // before the first file can start.
        if (!diagnosticsRequested_) {
            store_->setMemory(std::make_unique<MediaMemory>(MediaMemory::defaultFolder()));
            if (!resumes_)
                store_->suspendResumeForThisRun();
        }
        installOpenPanel(*store_);
    }
    return *store_;
}

void QuiveraApp::configureDelegate()
{
    delegate_.setStore(&store());
    QPointer<QuiveraApp> self(this);
    delegate_.setOpenMain([self] {
        if (self)
            self->openWindow(QStringLiteral("main"));
    });
}

void QuiveraApp::start()
{
    start(fileArguments(arguments_));
}

void QuiveraApp::start(const QList<QUrl>& files, const QList<QUrl>& subtitleFiles)
{
    subtitleFiles_ = subtitleFiles;
    start(files);
}

void QuiveraApp::start(const QList<QUrl>& files)
{
    arguments_.clear();
    qApp->setQuitOnLastWindowClosed(delegate_.applicationShouldTerminateAfterLastWindowClosed());
    new LostWindowWatch([this](QWidget* window) { windowLost(window); }, this);
    configureDelegate();
    // --sub-file goes with the first file; with none, the store says there is no video for it.
    if (const QList<QUrl> subtitles = std::exchange(subtitleFiles_, {});
        !subtitles.isEmpty() && !diagnosticsRequested_) {
        if (files.isEmpty())
            store().addSubtitleFiles(subtitles);
        else
            store().attachToNextAdded(subtitles);
    }
    if (!files.isEmpty()) {
        // The engine readies a video output while the window is built.
        store().expectFiles(files);
        delegate_.openFiles(files);
    }
    openWindow(QStringLiteral("main"));
    joinDesktop();
    QTimer::singleShot(0, &delegate_, &AppDelegate::applicationDidFinishLaunching);
}

void QuiveraApp::joinDesktop()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    inhibitor_ = new ScreenSaverInhibitor(store(), bus, this);
    // A diagnostics run is no player for the desktop's media controls and keys.
    if (diagnosticsRequested_ || !bus.isConnected())
        return;
    QPointer<QuiveraApp> self(this);
    MprisService::Hooks hooks{
        [self] {
            if (self)
                self->activate();
        },
        // The Quit command's way: every window closes and the teardown runs.
        &QuiveraApp::quitApplication,
        [self]() -> QWidget* { return self ? self->mainWindow() : nullptr; },
    };
    mpris_ = new MprisService(store(), hooks, this);
    if (mpris_->registerOn(bus).isEmpty())
        qInfo("The desktop's media controls cannot reach Quivera: no MPRIS name on the bus");
}

void QuiveraApp::mainContentAppeared()
{
    delegate_.setStore(&store());
    delegate_.setMainViewReady();
    delegate_.flushPendingURLs();
    delegate_.startDiagnosticsIfRequested();
}

void QuiveraApp::openWindow(const QString& id)
{
    QWidget* window = nullptr;
    if (id == QLatin1String("main")) {
        if (!mainWindow_) {
            auto* main = new QMainWindow;
            main->setObjectName(QStringLiteral("main"));
            main->setWindowTitle(QStringLiteral("Quivera"));
            main->setUnifiedTitleAndToolBarOnMac(true);
            auto* commands =
                new Commands(store(), *main,
                             {.openAbout = [this] { openWindow(QStringLiteral("about")); },
                              .quit = &QuiveraApp::quitApplication});
            buildMenuBar(*main->menuBar(), *commands);
            auto* trackCommands = new TrackCommands(store(), *main, *commands);
            new TrackMenus(*main->menuBar(), store(), *trackCommands);
            auto* content = new ContentView(store(), *commands, main);
            content->setAppearAction([this] { mainContentAppeared(); });
            main->setCentralWidget(content);
            main->addToolBar(Qt::TopToolBarArea, content->toolBar());
            // In full screen the menu bar goes with the other controls, and comes back with them
            // on a mouse move.
            content->hideWithControls(main->menuBar());
            commands_ = commands;
            main->resize(1100, 680);
            main->installEventFilter(this);
            mainWindow_ = main;
            contentView_ = content;
        }
        window = mainWindow_;
    } else if (id == QLatin1String("about")) {
        if (!aboutWindow_) {
            auto* about = new QWidget;
            about->setObjectName(QStringLiteral("about"));
            about->setWindowTitle(QStringLiteral("Acerca de Quivera"));
            auto* layout = new QVBoxLayout(about);
            layout->setContentsMargins(0, 0, 0, 0);
            // Sized by its content, which has a fixed size.
            layout->setSizeConstraint(QLayout::SetFixedSize);
            layout->addWidget(new AboutView(about));
            aboutWindow_ = about;
            if (mainWindow_ && mainWindow_->isVisible()) {
                about->adjustSize();
                QRect frame = about->frameGeometry();
                frame.moveCenter(mainWindow_->frameGeometry().center());
                about->move(frame.topLeft());
            }
        }
        window = aboutWindow_;
    }
    if (!window)
        return;
    // Already in front with the focus (files handed over while the user works in it): raising
    // and activating again would only wait on the display server.
    if (window->isVisible() && window->isActiveWindow() && !window->isMinimized())
        return;
    window->show();
    window->raise();
    window->activateWindow();
}

bool QuiveraApp::eventFilter(QObject* watched, QEvent* event)
{
    if (quitting_ && !terminated_ && isUserInput(event->type())) {
        event->accept(); // a key taken here is no shortcut either
        return true;
    }
    // The type first: the filter also sees the events of a window being destroyed, which is no
    // QMainWindow any more, and the pointer comparison casts to one.
    if (event->type() == QEvent::Close && watched == mainWindow_ && event->isAccepted() &&
        qApp->quitOnLastWindowClosed() && !otherWindowOpen(mainWindow_)) {
        // Closing the last window ends the program, the Quit command's way: the window stays
        // until the engine has stopped (see beginQuit), and closes then.
        if (!quitting_ && store_ && !terminated_) {
            event->ignore();
            beginQuit();
            return true;
        }
        terminate();
    }
    return QObject::eventFilter(watched, event);
}

bool QuiveraApp::otherWindowOpen(const QWidget* closing)
{
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(), [closing](QWidget* window) {
        return window != closing && window->isVisible() && window->isWindow() &&
               (window->windowType() == Qt::Window || window->windowType() == Qt::Dialog) &&
               !window->testAttribute(Qt::WA_DontShowOnScreen);
    });
}

void QuiveraApp::windowLost(QWidget* window)
{
    // Nothing of it is on screen any more, yet Qt takes it for shown: it ends as if the user had
    // closed it (the main window ends the program), and is made afresh if it is opened again.
    const QPointer<QWidget> guard(window);
    const bool deletesItself = window->testAttribute(Qt::WA_DeleteOnClose);
    const Qt::WindowType type = window->windowType();
    window->close();
    if (guard && !deletesItself && (type == Qt::Window || type == Qt::Dialog))
        guard->deleteLater();
}

void QuiveraApp::activate()
{
    openWindow(QStringLiteral("main"));
}

void QuiveraApp::quitApplication()
{
    if (runningApp && runningApp->store_ && !runningApp->terminated_) {
        runningApp->beginQuit();
        return;
    }
    finishQuit();
}

void QuiveraApp::beginQuit()
{
    if (quitting_)
        return;
    quitting_ = true;
    // Nothing may start again meanwhile: the window stays up but takes no input, and the
    // desktop's controls and a second start find no Quivera (the second runs on its own).
    qApp->installEventFilter(this);
    if (mpris_)
        mpris_->withdraw();
    SingleInstance::release(QStringLiteral(QUIVERA_APP_ID));
    if (inhibitor_)
        inhibitor_->shutDown();
    // The stop can take as long as the audio still buffered (most of a second at a file's
    // end). The windows stay mapped until the engine is done: the video output may be
    // setting itself up in the window, and Mesa's software EGL crashed when the window went
    // away under it.
    store_->beginShutDown();
    QElapsedTimer waited;
    waited.start();
    auto* poll = new QTimer(this);
    poll->setInterval(5);
    connect(poll, &QTimer::timeout, this, [this, poll, waited] {
        if (!store_->engineCaughtUp() && waited.elapsed() < PlayerStore::engineDoneBound.count())
            return;
        poll->deleteLater();
        finishQuit();
    });
    poll->start();
}

void QuiveraApp::finishQuit()
{
    QApplication::closeAllWindows();
    QCoreApplication::quit();
}

void QuiveraApp::terminate()
{
    if (terminated_)
        return;
    terminated_ = true;
    if (inhibitor_)
        inhibitor_->shutDown();
    delegate_.applicationWillTerminate();
}

#include "app/menucommands.h"

#include "core/playerstore.h"
#include "ui/bundledfiles.h"
#include "ui/fullscreen.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QUrl>

#include <algorithm>

MenuCommands::MenuCommands(PlayerStore& store, QMainWindow& window,
                           std::function<void(const QString&)> openWindow, QObject* parent)
    : QObject(parent), store_(store), window_(&window), openWindow_(std::move(openWindow))
{
    QMenuBar* bar = window.menuBar();

    QMenu* file = bar->addMenu(QStringLiteral("&Archivo"));
    openFiles_ = makeAction(QStringLiteral("openFilesAction"), QStringLiteral("Abrir archivos…"));
    openFiles_->setShortcut(QKeySequence::Open);
    connect(openFiles_, &QAction::triggered, this, [this] { store_.openFiles(); });
    file->addAction(openFiles_);
    file->addSeparator();
    quit_ = makeAction(QStringLiteral("quitAction"), QStringLiteral("Salir"));
    quit_->setShortcut(QKeySequence::Quit);
    quit_->setMenuRole(QAction::QuitRole);
    connect(quit_, &QAction::triggered, qApp, &QApplication::closeAllWindows);
    file->addAction(quit_);

    QMenu* playback = bar->addMenu(QStringLiteral("&Reproducción"));
    playPause_ = makeAction(QStringLiteral("playPauseAction"), QStringLiteral("Reproducir"));
    playPause_->setShortcut(QKeySequence(Qt::Key_Space));
    connect(playPause_, &QAction::triggered, this, [this] { store_.togglePlay(); });
    previous_ = makeAction(QStringLiteral("previousAction"), QStringLiteral("Anterior"));
    previous_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Left));
    connect(previous_, &QAction::triggered, this, [this] { store_.previous(); });
    next_ = makeAction(QStringLiteral("nextAction"), QStringLiteral("Siguiente"));
    next_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Right));
    connect(next_, &QAction::triggered, this, [this] { store_.next(); });
    skipBackward_ =
        makeAction(QStringLiteral("skipBackwardAction"), QStringLiteral("Retroceder 10 segundos"));
    skipBackward_->setShortcut(QKeySequence(Qt::Key_Left));
    connect(skipBackward_, &QAction::triggered, this,
            [this] { store_.seek(store_.elapsed() - 10); });
    skipForward_ =
        makeAction(QStringLiteral("skipForwardAction"), QStringLiteral("Avanzar 10 segundos"));
    skipForward_->setShortcut(QKeySequence(Qt::Key_Right));
    connect(skipForward_, &QAction::triggered, this,
            [this] { store_.seek(store_.elapsed() + 10); });
    mute_ = makeAction(QStringLiteral("muteAction"), QStringLiteral("Silenciar"));
    mute_->setShortcut(QKeySequence(Qt::Key_M));
    connect(mute_, &QAction::triggered, this, [this] { store_.setMuted(!store_.muted()); });
    volumeUp_ = makeAction(QStringLiteral("volumeUpAction"), QStringLiteral("Subir volumen"));
    volumeUp_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Up));
    connect(volumeUp_, &QAction::triggered, this,
            [this] { store_.setVolume(std::min(store_.volume() + 5, 100.0)); });
    volumeDown_ = makeAction(QStringLiteral("volumeDownAction"), QStringLiteral("Bajar volumen"));
    volumeDown_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Down));
    connect(volumeDown_, &QAction::triggered, this, [this] {
        const double lowered = store_.volume() - 5;
        store_.setVolume(lowered < 0 ? 0 : lowered);
    });
    stop_ = makeAction(QStringLiteral("stopAction"), QStringLiteral("Detener"));
    stop_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Period));
    connect(stop_, &QAction::triggered, this, [this] { store_.stop(); });
    playback->addAction(playPause_);
    playback->addAction(previous_);
    playback->addAction(next_);
    playback->addSeparator();
    playback->addAction(skipBackward_);
    playback->addAction(skipForward_);
    playback->addSeparator();
    playback->addAction(mute_);
    playback->addAction(volumeUp_);
    playback->addAction(volumeDown_);
    playback->addAction(stop_);

    QMenu* windowMenu = bar->addMenu(QStringLiteral("&Ventana"));
    minimize_ = makeAction(QStringLiteral("minimizeAction"), QStringLiteral("Minimizar"));
    minimize_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    connect(minimize_, &QAction::triggered, this, [] {
        if (QWidget* active = QApplication::activeWindow())
            active->showMinimized();
    });
    windowMenu->addAction(minimize_);
    windowMenu->addSeparator();
    fullScreen_ =
        makeAction(QStringLiteral("fullScreenAction"), QStringLiteral("Pantalla completa"));
    // Without a desktop environment's platform theme Qt knows no full-screen key: F11 then.
    QList<QKeySequence> fullScreenKeys = QKeySequence::keyBindings(QKeySequence::FullScreen);
    if (fullScreenKeys.isEmpty())
        fullScreenKeys.append(QKeySequence(Qt::Key_F11));
    fullScreen_->setShortcuts(fullScreenKeys);
    connect(fullScreen_, &QAction::triggered, this, [] { toggleActiveWindowFullScreen(); });
    windowMenu->addAction(fullScreen_);

    QMenu* helpMenu = bar->addMenu(QStringLiteral("A&yuda"));
    help_ = makeAction(QStringLiteral("helpAction"), QStringLiteral("Ayuda de Quivera"));
    connect(help_, &QAction::triggered, this, &MenuCommands::openHelp);
    helpMenu->addAction(help_);
    helpMenu->addSeparator();
    about_ = makeAction(QStringLiteral("aboutAction"), QStringLiteral("Acerca de Quivera"));
    // On macOS Qt moves it into the application menu.
    about_->setMenuRole(QAction::AboutRole);
    connect(about_, &QAction::triggered, this, [this] {
        if (openWindow_)
            openWindow_(QStringLiteral("about"));
    });
    helpMenu->addAction(about_);

    const auto update = [this] { render(); };
    connect(&store, &PlayerStore::isPlayingChanged, this, update);
    connect(&store, &PlayerStore::mutedChanged, this, update);
    connect(&store, &PlayerStore::isSeekableChanged, this, update);
    connect(&store, &PlayerStore::playlistChanged, this, update);
    render();

    qApp->installEventFilter(this);
}

QAction* MenuCommands::makeAction(const QString& objectName, const QString& text)
{
    auto* action = new QAction(text, window_);
    action->setObjectName(objectName);
    action->setShortcutContext(Qt::WindowShortcut);
    window_->addAction(action);
    return action;
}

void MenuCommands::render()
{
    const auto setText = [](QAction* action, const QString& text) {
        if (action->text() != text)
            action->setText(text);
    };
    setText(playPause_,
            store_.isPlaying() ? QStringLiteral("Pausar") : QStringLiteral("Reproducir"));
    setText(mute_, store_.muted() ? QStringLiteral("Activar sonido") : QStringLiteral("Silenciar"));
    next_->setEnabled(!store_.playlist().nextID().isNull());
    skipBackward_->setEnabled(store_.isSeekable());
    skipForward_->setEnabled(store_.isSeekable());
}

void MenuCommands::openHelp()
{
    const QString path = bundledFilePath(QStringLiteral("Ayuda.txt"));
    if (!path.isEmpty())
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

QAction* MenuCommands::plainKeyAction(int key) const
{
    switch (key) {
    case Qt::Key_Space:
        return playPause_;
    case Qt::Key_Left:
        return skipBackward_;
    case Qt::Key_Right:
        return skipForward_;
    case Qt::Key_M:
        return mute_;
    default:
        return nullptr;
    }
}

bool MenuCommands::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !window_ || widget->window() != window_.data())
        return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return QObject::eventFilter(watched, event);
    QAction* action = plainKeyAction(key->key());
    if (!action)
        return QObject::eventFilter(watched, event);

    // The focused widget never sees these keys: the command runs when enabled, and a disabled
    // command (a skip on a medium that cannot seek) leaves the key unused.
    if (type == QEvent::ShortcutOverride) {
        if (action->isEnabled())
            action->trigger();
        event->accept();
    }
    return true;
}

/*
 * Creates the window's actions, keeps their texts and enabled states in step with the store, and
 * makes plain-key shortcuts win over the focused widget. A triggered action calls the store, a
 * window helper or an application callback; the store's signals then lead back to followStore(),
 * which updates the actions. Window-wide actions are also recorded in windowActions_, where the
 * application event filter looks keys up. The constructor's order matters: actions first, then
 * their registration, then the first synchronisation, and the filter last.
 */
#include "ui/commands.h"

#include "core/playerstore.h"
#include "ui/bundledfiles.h"
#include "ui/fullscreen.h"
#include "ui/icons.h"
#include "ui/shortcuttext.h"
#include "ui/speedcommands.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QUrl>
#include <QWidget>

#include <algorithm>

// The window is the parent, so it owns this object and, through it, the actions.
Commands::Commands(PlayerStore& store, QWidget& window, AppActions app)
    : QObject(&window), store_(store), window_(&window), app_(std::move(app))
{
    openFiles_ = makeAction("openFilesAction", QStringLiteral("Abrir archivos…"),
                            [this] { store_.openFiles(); });
    openFiles_->setShortcut(QKeySequence::Open);
    quit_ = makeAction("quitAction", QStringLiteral("Salir"), [this] {
        // The callbacks in AppActions are optional; an empty one makes the command do nothing.
        if (app_.quit)
            app_.quit();
    });
    quit_->setShortcut(QKeySequence::Quit);
    quit_->setMenuRole(QAction::QuitRole);

    playPause_ = makeAction("playPauseAction", QStringLiteral("Reproducir"),
                            [this] { store_.togglePlay(); });
    playPause_->setShortcut(QKeySequence(Qt::Key_Space));
    previous_ =
        makeAction("previousAction", QStringLiteral("Anterior"), [this] { store_.previous(); });
    previous_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Left));
    next_ = makeAction("nextAction", QStringLiteral("Siguiente"), [this] { store_.next(); });
    next_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Right));
    skipBackward_ = makeAction("skipBackwardAction", QStringLiteral("Retroceder 10 segundos"),
                               [this] { store_.seek(store_.elapsed() - 10); });
    skipBackward_->setShortcut(QKeySequence(Qt::Key_Left));
    skipForward_ = makeAction("skipForwardAction", QStringLiteral("Avanzar 10 segundos"),
                              [this] { store_.seek(store_.elapsed() + 10); });
    skipForward_->setShortcut(QKeySequence(Qt::Key_Right));
    mute_ = makeAction("muteAction", QStringLiteral("Silenciar"),
                       [this] { store_.setMuted(!store_.muted()); });
    mute_->setShortcut(QKeySequence(Qt::Key_M));
    // Steps of 5 that stop at the limit: 98 goes to 100, not 103.
    volumeUp_ = makeAction("volumeUpAction", QStringLiteral("Subir volumen"),
                           [this] { store_.setVolume(std::min(store_.volume() + 5, 100.0)); });
    volumeUp_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Up));
    volumeDown_ = makeAction("volumeDownAction", QStringLiteral("Bajar volumen"), [this] {
        // The same at the lower end: 3 - 5 = -2 becomes 0.
        const double lowered = store_.volume() - 5;
        store_.setVolume(lowered < 0 ? 0 : lowered);
    });
    volumeDown_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Down));
    stop_ = makeAction("stopAction", QStringLiteral("Detener"), [this] { store_.stop(); });
    stop_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Period));

    minimize_ = makeAction("minimizeAction", QStringLiteral("Minimizar"), [] {
        // Acts on whichever window of the application is active, which need not be the main one;
        // there may be none.
        if (QWidget* active = QApplication::activeWindow())
            active->showMinimized();
    });
    minimize_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    fullScreen_ = makeAction("fullScreenAction", QStringLiteral("Pantalla completa"),
                             [] { toggleActiveWindowFullScreen(); });
    fullScreen_->setShortcuts(fullScreenShortcuts());
    // Unlike the command above it, this one only ever leaves full screen, and only for the main
    // window. followWindowState() keeps it disabled the rest of the time.
    leaveFullScreen_ =
        makeAction("leaveFullScreenAction", QStringLiteral("Salir de pantalla completa"), [this] {
            if (window_ && window_->isFullScreen())
                toggleFullScreen(window_);
        });
    leaveFullScreen_->setShortcut(QKeySequence(Qt::Key_Escape));
    help_ = makeAction("helpAction", QStringLiteral("Ayuda de Quivera"), &Commands::openHelp);
    about_ = makeAction("aboutAction", QStringLiteral("Acerca de Quivera"), [this] {
        if (app_.openAbout)
            app_.openAbout();
    });
    // On macOS Qt moves it into the application menu.
    about_->setMenuRole(QAction::AboutRole);

    // Shown only in the window's toolbar: the action carries the toolbar's icon and tooltip.
    togglePlaylist_ = makeAction("togglePlaylistAction", QStringLiteral("Mostrar lista"), {});
    togglePlaylist_->setIcon(quiveraIcon(QStringLiteral("sidebar.left")));
    togglePlaylist_->setToolTip(QStringLiteral("Mostrar u ocultar lista"));
    removeSelection_ = makeAction("removeSelectionAction", QStringLiteral("Quitar de la lista"),
                                  [this] { store_.removeSelection(); });
    // The platform's delete key, but only on the widgets the action is added to.
    removeSelection_->setShortcuts(QKeySequence::Delete);
    // Must be set before the registration loop below, which picks by context. As a window command,
    // Delete would be taken away from text fields and other widgets.
    removeSelection_->setShortcutContext(Qt::WidgetShortcut);
    moveUp_ = makeAction("moveUpAction", QStringLiteral("Subir en la lista"),
                         [this] { store_.moveSelection(-1); });
    moveDown_ = makeAction("moveDownAction", QStringLiteral("Bajar en la lista"),
                           [this] { store_.moveSelection(1); });
    clear_ = makeAction("clearAction", QStringLiteral("Vaciar lista"), [this] { store_.clear(); });

    // Goes before the loop, so that window-wide actions made there are registered too, and before
    // followStore(), which needs startOver_ to exist.
    makeMemoryCommands();

    // Takes in the actions created so far as direct children. SpeedCommands is built after it, so
    // its actions aren't picked up here.
    for (QAction* action : findChildren<QAction*>(Qt::FindDirectChildrenOnly)) {
        if (action->shortcutContext() == Qt::WindowShortcut)
            addWindowCommand(action);
    }
    speed_ = new SpeedCommands(store, *this);

    // One handler for these signals: it recomputes the whole set, and its comparisons keep that
    // cheap.
    const auto follow = [this] { followStore(); };
    connect(&store, &PlayerStore::isPlayingChanged, this, follow);
    connect(&store, &PlayerStore::mutedChanged, this, follow);
    connect(&store, &PlayerStore::isSeekableChanged, this, follow);
    connect(&store, &PlayerStore::playlistChanged, this, follow);
    connect(&store, &PlayerStore::selectionChanged, this, follow);
    // No signal has come yet, so both states are read once by hand.
    followStore();
    followWindowState();

    // On the application rather than the window, because a key event goes to the focused widget
    // first and the window might never see it.
    qApp->installEventFilter(this);
}

// Actions start with a window-wide shortcut context; a caller that wants another changes it
// afterwards. An empty function leaves triggered unconnected.
QAction* Commands::makeAction(const char* objectName, const QString& text,
                              const std::function<void()>& run)
{
    auto* action = new QAction(text, this);
    action->setObjectName(QLatin1String(objectName));
    action->setShortcutContext(Qt::WindowShortcut);
    if (run)
        connect(action, &QAction::triggered, this, run);
    return action;
}

void Commands::addWindowCommand(QAction* action)
{
    // A shortcut works only while its action belongs to a widget, so this makes the keys work even
    // where no menu shows the action.
    if (window_)
        window_->addAction(action);
    windowActions_.append(action);
}

void Commands::followStore()
{
    // The store writes its fields many times a second: change an action only when its value
    // changes, each change repaints whatever shows the action.
    const auto setText = [](QAction* action, const QString& text) {
        if (action->text() != text)
            action->setText(text);
    };
    const auto setEnabled = [](QAction* action, bool enabled) {
        if (action->isEnabled() != enabled)
            action->setEnabled(enabled);
    };
    setText(playPause_,
            store_.isPlaying() ? QStringLiteral("Pausar") : QStringLiteral("Reproducir"));
    setText(mute_, store_.muted() ? QStringLiteral("Activar sonido") : QStringLiteral("Silenciar"));
    // A null ID means that nothing follows the current entry. The previous command has no such
    // rule here and stays enabled.
    setEnabled(next_, !store_.playlist().nextID().isNull());
    setEnabled(skipBackward_, store_.isSeekable());
    setEnabled(skipForward_, store_.isSeekable());
    const bool hasSelection = !store_.selection().isNull();
    setEnabled(removeSelection_, hasSelection);
    setEnabled(moveUp_, hasSelection);
    setEnabled(moveDown_, hasSelection);
    setEnabled(clear_, !store_.playlist().items.isEmpty());
    setEnabled(startOver_, !store_.playlist().currentID.isNull());
}

// Full screen can also change without a command, for example through the window manager, so this
// reads the window itself when its state changes.
void Commands::followWindowState()
{
    const bool fullScreen = window_ && window_->isFullScreen();
    if (leaveFullScreen_->isEnabled() != fullScreen)
        leaveFullScreen_->setEnabled(fullScreen);
}

void Commands::openHelp()
{
    const QString path = bundledFilePath(QStringLiteral("Ayuda.txt"));
    if (!path.isEmpty())
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

// Finds the window command for a key pressed without modifiers, or null. Keys with Ctrl, Shift,
// Alt or Meta are left to Qt's normal shortcut handling.
QAction* Commands::plainKeyCommand(const QKeyEvent& key) const
{
    // Keypad keys carry a modifier of their own; ignoring it lets the keypad's arrows work like
    // the others.
    if ((key.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return nullptr;
    // A sequence of the bare key, so Left matches the 10-second skip but not Ctrl+Left, the
    // previous command.
    const QKeySequence pressed(key.key());
    for (QAction* action : windowActions_) {
        if (action->shortcuts().contains(pressed))
            return action;
    }
    return nullptr;
}

// Sees the application's events before their receivers do. For a key that belongs to a window
// command it decides who gets it; other events pass through untouched.
bool Commands::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // Handled without consuming the event, as the window still has to react to it.
    if (type == QEvent::WindowStateChange && watched == window_.data())
        followWindowState();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    auto* widget = qobject_cast<QWidget*>(watched);
    // Dialogs and other top-level windows keep their keys: Space in one of them doesn't pause
    // playback.
    if (!widget || !window_ || widget->window() != window_.data())
        return QObject::eventFilter(watched, event);
    // The cast is sound because both remaining event types arrive as QKeyEvent.
    QAction* command = plainKeyCommand(*static_cast<QKeyEvent*>(event));
    if (!command)
        return QObject::eventFilter(watched, event);

    // The focused widget never sees the key. An enabled command leaves the override unclaimed,
    // so the window's shortcut runs it; a disabled one claims it, and the key press that
    // follows goes nowhere.
    if (type == QEvent::ShortcutOverride)
        event->setAccepted(!command->isEnabled());
    // Stops the widget from acting on the key itself. While nothing can be sought, for example,
    // Left does nothing instead of moving a focused slider.
    return true;
}

#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class PlayerStore;
class QAction;
class SpeedCommands;
class QKeyEvent;
class QWidget;

// The user's commands in one window, one QAction each. The menu bar, the buttons of the views
// and the keyboard all run these actions, so a command's text, shortcut and enabled state are
// written here only: bound to the store once, and each action reads the store when it runs.
// Mute and play/pause show their state in their text; only "Reanudar donde lo dejé", a
// setting rather than an action, is checkable.
//
// Keys: every command with a window-wide shortcut is added to the window. A shortcut of one key
// without modifiers (Space, the arrows, M, Escape) would otherwise be taken by the focused
// slider, list or button, so inside the window such a key always goes to its command, and while
// that command is disabled the key does nothing. `removeSelection` has the delete key only where a view adds
// the action to a widget of its own (the playlist's list).
class Commands : public QObject {
    Q_OBJECT
public:
    // What only the application can do.
    struct AppActions {
        std::function<void()> openAbout;
        std::function<void()> quit;
    };

    // The actions are children of this object, which is a child of `window`.
    Commands(PlayerStore& store, QWidget& window, AppActions app = {});

    QAction* openFiles() const { return openFiles_; }
    QAction* quit() const { return quit_; }
    QAction* playPause() const { return playPause_; }
    QAction* previous() const { return previous_; }
    QAction* next() const { return next_; }
    QAction* skipBackward() const { return skipBackward_; }
    QAction* skipForward() const { return skipForward_; }
    QAction* mute() const { return mute_; }
    QAction* volumeUp() const { return volumeUp_; }
    QAction* volumeDown() const { return volumeDown_; }
    QAction* stop() const { return stop_; }
    QAction* minimize() const { return minimize_; }
    QAction* fullScreen() const { return fullScreen_; }
    // Escape: leaves full screen; enabled only while this window is full screen. In no menu.
    QAction* leaveFullScreen() const { return leaveFullScreen_; }
    QAction* help() const { return help_; }
    QAction* about() const { return about_; }
    // Shows or hides the playlist panel: the view that holds the panel connects to it.
    QAction* togglePlaylist() const { return togglePlaylist_; }
    QAction* removeSelection() const { return removeSelection_; }
    QAction* moveUp() const { return moveUp_; }
    QAction* moveDown() const { return moveDown_; }
    QAction* clear() const { return clear_; }
    // Resume and recent files: "Empezar desde el principio", "Reanudar donde lo dejé"
    // (checkable, follows the store), "Borrar historial" (asks first).
    QAction* startOver() const { return startOver_; }
    QAction* resumeSwitch() const { return resumeSwitch_; }
    QAction* clearHistory() const { return clearHistory_; }
    PlayerStore& store() const { return store_; }

    // The speed commands (ui/speedcommands.h).
    SpeedCommands* speed() const { return speed_; }

    // Gives the window a command made elsewhere (the speed commands): its window-wide shortcut
    // then works anywhere in the window, also a single key over a focused slider or list.
    void addWindowCommand(QAction* action);

    // Opens the bundled help file in the desktop's text viewer; nothing when it is missing.
    static void openHelp();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* makeAction(const char* objectName, const QString& text,
                        const std::function<void()>& run);
    void followStore();
    void followWindowState();
    QAction* plainKeyCommand(const QKeyEvent& key) const;

    PlayerStore& store_;
    QPointer<QWidget> window_;
    AppActions app_;
    QList<QAction*> windowActions_;

    QAction* openFiles_ = nullptr;
    QAction* quit_ = nullptr;
    QAction* playPause_ = nullptr;
    QAction* previous_ = nullptr;
    QAction* next_ = nullptr;
    QAction* skipBackward_ = nullptr;
    QAction* skipForward_ = nullptr;
    QAction* mute_ = nullptr;
    QAction* volumeUp_ = nullptr;
    QAction* volumeDown_ = nullptr;
    QAction* stop_ = nullptr;
    QAction* minimize_ = nullptr;
    QAction* fullScreen_ = nullptr;
    QAction* leaveFullScreen_ = nullptr;
    QAction* help_ = nullptr;
    QAction* about_ = nullptr;
    QAction* togglePlaylist_ = nullptr;
    QAction* removeSelection_ = nullptr;
    QAction* moveUp_ = nullptr;
    QAction* moveDown_ = nullptr;
    QAction* clear_ = nullptr;
    QAction* startOver_ = nullptr;
    QAction* resumeSwitch_ = nullptr;
    QAction* clearHistory_ = nullptr;
    void makeMemoryCommands();
    void askToClearHistory();
    SpeedCommands* speed_ = nullptr;
};

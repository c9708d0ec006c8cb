#pragma once

#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class PlayerStore;
class QAction;

// The menu bar of the main window: every playback and playlist command, most with a shortcut.
// Labels and enabled states follow the store; each action reads the store when it runs.
// Space, Left, Right and M have no modifier, so a focused slider, list or button would
// otherwise keep them: inside the main window these keys always go to the menu commands.
class MenuCommands : public QObject {
    Q_OBJECT
public:
    MenuCommands(PlayerStore& store, QMainWindow& window,
                 std::function<void(const QString&)> openWindow, QObject* parent = nullptr);

    QAction* about() const { return about_; }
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
    QAction* help() const { return help_; }

    // Opens the bundled help file in the desktop's text viewer; nothing when it is missing.
    static void openHelp();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* makeAction(const QString& objectName, const QString& text);
    void render();
    QAction* plainKeyAction(int key) const;

    PlayerStore& store_;
    QPointer<QMainWindow> window_;
    std::function<void(const QString&)> openWindow_;

    QAction* about_ = nullptr;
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
    QAction* help_ = nullptr;
};

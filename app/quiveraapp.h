#pragma once

#include "app/appdelegate.h"
#include "app/singleinstance.h"

#include "ui/commands.h"
#include "ui/contentview.h"

#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>

class MprisService;
class PlayerStore;
class ScreenSaverInhibitor;

// The program: the one store, the delegate, the main window ("main") and the About window
// ("about"), each window made at most once.
class QuiveraApp : public QObject {
    Q_OBJECT
public:
    explicit QuiveraApp(const QStringList& arguments, QObject* parent = nullptr);
    ~QuiveraApp() override;

    // Names, version and icon of the application; called once QApplication exists.
    static void describeApplication();

    // Owns the application id on the session bus, or finds the instance that does.
    SingleInstance::Role claimSessionBus();
    // Launch: files from the command line to the delegate, the main window up, launch finished
    // on the first turn of the event loop.
    void start();
    // The same with these files instead of the command line's.
    void start(const QList<QUrl>& files);
    // The same with these subtitle files instead of the command line's --sub-file (taken from
    // argv's bytes, or none when they went among the files).
    void start(const QList<QUrl>& files, const QList<QUrl>& subtitleFiles);

    AppDelegate& delegate() { return delegate_; }
    // Created on first use, kept until the end.
    PlayerStore& store();
    // Makes the window the first time; afterwards shows, raises and activates it.
    void openWindow(const QString& id);
    // Brings the main window forward (D-Bus Activate).
    void activate();
    // The Quit command's way out: playback stops while the event loop keeps turning (the
    // window inert, off the bus), then every window closes and the event loop ends, also
    // when no window was left to close.
    static void quitApplication();
    // Whether quitApplication() is under way.
    bool isQuitting() const { return quitting_; }

    QMainWindow* mainWindow() const { return mainWindow_; }
    ContentView* contentView() const { return contentView_; }
    // The main window's commands.
    Commands* commands() const { return commands_; }
    QWidget* aboutWindow() const { return aboutWindow_; }
    // Null before start, and the MPRIS service also in a diagnostics run or without a bus.
    MprisService* mpris() const { return mpris_; }
    ScreenSaverInhibitor* screenSaverInhibitor() const { return inhibitor_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static bool otherWindowOpen(const QWidget* closing);
    // A top-level window whose native window someone else destroyed.
    void windowLost(QWidget* window);
    void configureDelegate();
    void mainContentAppeared();
    void terminate();
    void joinDesktop();
    // quitApplication()'s two halves: stop and leave the bus now, close once the engine is
    // done with the window (or the bound has passed).
    void beginQuit();
    static void finishQuit();

    AppDelegate delegate_;
    std::unique_ptr<PlayerStore> store_;
    // The command line only until start() has taken its files: with thousands of them it is
    // megabytes that nothing reads afterwards.
    QStringList arguments_;
    // The command line's --sub-file files, until start() hands them to the store.
    QList<QUrl> subtitleFiles_;
    const bool persistPreferences_;
    const bool diagnosticsRequested_;
    const bool resumes_; // false with --no-resume
    bool terminated_ = false;
    bool quitting_ = false;

    QPointer<QMainWindow> mainWindow_;
    QPointer<ContentView> contentView_;
    QPointer<Commands> commands_;
    QPointer<QWidget> aboutWindow_;
    MprisService* mpris_ = nullptr;          // child of this
    ScreenSaverInhibitor* inhibitor_ = nullptr; // child of this
};

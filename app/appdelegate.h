#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include "core/playerstore.h"

#include <functional>

// Receives the application's launch, open-files and termination events; queues files opened
// before the main window's content is shown and tears the engine down at exit.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    explicit AppDelegate(QObject* parent = nullptr);

    PlayerStore* store() const { return store_; }
    void setStore(PlayerStore* store) { store_ = store; }
    void setOpenMain(std::function<void()> openMain) { openMain_ = std::move(openMain); }
    bool mainViewReady() const { return mainViewReady_; }
    void setMainViewReady() { mainViewReady_ = true; }
    bool diagnosticsStarted() const { return diagnosticsStarted_; }
    const QList<QUrl>& pendingURLs() const { return pendingURLs_; }

    // First turn of the event loop: bring the application forward, open the main window.
    void applicationDidFinishLaunching();
    // Files handed over by the desktop (command line, D-Bus, FileOpen events), in order.
    void openFiles(const QList<QUrl>& urls);
    // More files of the last hand-over, listed after it without playing anything.
    void appendFiles(const QList<QUrl>& urls);
    // QCoreApplication::aboutToQuit.
    void applicationWillTerminate();
    bool applicationShouldTerminateAfterLastWindowClosed() const { return true; }

    // Adds the queued files with autoplay once the main view is ready and the store is known.
    void flushPendingURLs();
    void startDiagnosticsIfRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<PlayerStore> store_;
    std::function<void()> openMain_;
    bool mainViewReady_ = false;
    bool diagnosticsStarted_ = false;
    QList<QUrl> pendingURLs_;
};

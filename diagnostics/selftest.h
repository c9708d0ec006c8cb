#pragma once

#include <QCoro/QCoroTask>
#include <QString>

class PlayerStore;
class QWidget;

namespace PlaybackDiagnostics {

struct SelfTestOptions {
    // False with "--no-window-tests": the full-screen checks are skipped.
    bool windowTests = true;
};

// The unattended self-test: plays every sample of the folder through the store, exercises full
// screen and the transport and playlist operations on the first ".mp4" sample, checks that a
// broken file gives an error, writes the report next to `output`, tears the player down and
// quits the application. Runs on the main thread; the store must outlive the run.
QCoro::Task<> run(PlayerStore& store, QString samples, QString output);
QCoro::Task<> run(PlayerStore& store, QString samples, QString output, SelfTestOptions options);

// The main window: the first top-level widget titled exactly "Quivera".
QWidget* findMainWindow();
// Full screen as the window manager reports it back: the state says full screen and the
// window covers its screen. Merely asking for full screen does not count.
bool isFullScreenAsReported(const QWidget* window);
// Back to a normal window, as the window manager reports it.
bool isWindowedAsReported(const QWidget* window);
// Asks for full screen, or to leave it, as the menu command does.
void toggleFullScreen(QWidget* window);

} // namespace PlaybackDiagnostics

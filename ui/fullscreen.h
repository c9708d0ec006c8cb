#pragma once

class QWidget;

// Flips full screen on the active window (nothing happens without one); leaving full screen
// brings back the geometry the window had before.
void toggleActiveWindowFullScreen();
void toggleFullScreen(QWidget* window);

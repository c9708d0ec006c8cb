#include "ui/fullscreen.h"

#include <QApplication>
#include <QWidget>

void toggleActiveWindowFullScreen()
{
    if (QWidget* window = QApplication::activeWindow())
        toggleFullScreen(window);
}

void toggleFullScreen(QWidget* window)
{
    if (!window)
        return;
    window = window->window();
    // Qt keeps the normal geometry while the window is full screen and the window manager
    // puts it back when the state flag is cleared.
    window->setWindowState(window->windowState() ^ Qt::WindowFullScreen);
}

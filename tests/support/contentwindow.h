#pragma once

#include "core/playerstore.h"
#include "support/testmedia.h"
#include "ui/commands.h"
#include "ui/contentview.h"

#include <QMainWindow>
#include <QTest>
#include <QToolBar>

// The main window's content on its own store, with the window's commands and toolbar, at the
// program's size; the menu bar is the application's and not here. Members are destroyed
// bottom up: the window, with the video libVLC draws into, once playback has stopped; then the
// store.
class ContentWindow {
public:
    ContentWindow()
    {
        commands = new Commands(store, window);
        content = new ContentView(store, *commands, &window);
        window.setCentralWidget(content);
        window.addToolBar(content->toolBar());
        window.resize(1100, 680);
    }
    // Playback stops before its window goes: libVLC crashes drawing into a destroyed window.
    ~ContentWindow() { store.shutDown(); }

    bool show()
    {
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }

    SettingsSandbox settings;
    PlayerStore store{false};
    QMainWindow window;
    Commands* commands = nullptr;
    ContentView* content = nullptr;
};

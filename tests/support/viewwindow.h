#pragma once

#include "core/playerstore.h"
#include "support/testmedia.h"
#include "ui/commands.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

// A window for one view on a real store: the window's commands, a native child for libVLC to
// draw video into (as in the main window), and a file chooser that counts its calls and
// answers `chooserAnswer`. The view under test is built on `store` and `*commands` and placed
// by the test, which then calls show().
class ViewWindow {
public:
    ViewWindow()
    {
        commands = new Commands(store, window);
        video = new QWidget(&window);
        video->setObjectName(QStringLiteral("videoWindow"));
        video->setAttribute(Qt::WA_NativeWindow);
        store.setFileChooser([this](const OpenPanelRequest&, auto chosen) {
            ++chooserCalls;
            chosen(chooserAnswer);
        });
    }
    ~ViewWindow() { store.shutDown(); }

    void show()
    {
        window.show();
        QApplication::setActiveWindow(&window);
        store.attachVideoWindow(video->winId());
    }

    // Makes the window the active one again and waits for it. The tests share one X server:
    // a window another test shows takes the activation, and the keyboard with it.
    bool activate()
    {
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }
    // Activates the window and gives `widget` the keyboard.
    bool giveFocus(QWidget* widget)
    {
        if (!activate())
            return false;
        widget->setFocus();
        return QTest::qWaitFor([widget] { return widget->hasFocus(); });
    }

    template <typename T> T* child(const char* name) const
    {
        T* found = window.findChild<T*>(QLatin1String(name));
        if (!found)
            qFatal("no child %s", name);
        return found;
    }

    SettingsSandbox settings;
    PlayerStore store{false};
    QWidget window;
    Commands* commands = nullptr;
    QWidget* video = nullptr;
    int chooserCalls = 0;
    QList<QUrl> chooserAnswer;
};

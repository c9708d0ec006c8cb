#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QPointer>

class QDBusPendingCallWatcher;

class PlayerStore;

// Keeps the screen awake while a video plays: while the store is playing and has video, an
// inhibit is held through org.freedesktop.ScreenSaver (GNOME, KDE and most screen savers
// answer it); pause, end, stop, an error and quitting release it. Audio alone never inhibits.
// Without the service nothing happens, and that is logged once.
class ScreenSaverInhibitor : public QObject {
    Q_OBJECT
public:
    ScreenSaverInhibitor(PlayerStore& store, QDBusConnection bus, QObject* parent = nullptr);
    ~ScreenSaverInhibitor() override;

    bool holding() const { return cookie_ != 0; }
    // At quit: releases at once and waits (briefly) for the answer, and never inhibits again.
    void shutDown();

private:
    void update();
    void inhibit();
    void release(bool wait);

    PlayerStore& store_;
    QDBusConnection bus_;
    uint cookie_ = 0;
    bool requestPending_ = false;
    QPointer<QDBusPendingCallWatcher> pending_;
    bool wanted_ = false;
    bool shutDown_ = false;
    bool missingLogged_ = false;
};

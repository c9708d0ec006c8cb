#pragma once

#include <QPointer>
#include <QWidget>
#include <QWindow>

class PlayerStore;

// The native window libVLC draws the picture into. Black, no controls; it takes the whole video
// area. It hands its window to the store when shown, and takes it back before the window is
// destroyed, so the engine never draws into a window that is gone, whatever the order of the
// teardown.
class VideoSurface : public QWidget {
    Q_OBJECT
public:
    explicit VideoSurface(PlayerStore& store, QWidget* parent = nullptr);
    ~VideoSurface() override;

    // The window id last handed to the store; 0 before the first show and after detaching.
    quintptr drawable() const { return drawable_; }

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void attach();
    void detach();

    PlayerStore& store_;
    quintptr drawable_ = 0;
    QPointer<QWindow> watchedWindow_;
};

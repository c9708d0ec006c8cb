#pragma once

#include <QWidget>

namespace engine {
class Player;
}

// The native window libVLC draws the picture into. Black, no controls; it takes the whole video
// area. The player's drawable is never cleared here: the teardown at exit does that.
class VideoSurface : public QWidget {
    Q_OBJECT
public:
    explicit VideoSurface(engine::Player& player, QWidget* parent = nullptr);

    // The window id last handed to the player; 0 before the first show.
    quintptr drawable() const { return drawable_; }

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    void attach();

    engine::Player& player_;
    quintptr drawable_ = 0;
};

#pragma once

#include <QSlider>

// The horizontal slider of the transport bar. A click on the groove jumps the handle there and
// starts a drag, as platform sliders do, instead of stepping by pages on a repeat timer; so a
// click is one press and one release. (Space, Left, Right and M never reach it inside a window
// with commands: they belong to the commands, see ui/commands.h.)
class BarSlider : public QSlider {
public:
    explicit BarSlider(QWidget* parent = nullptr);

    // Whether the mouse wheel moves the slider; when off, the wheel goes to the parent.
    void setWheelEnabled(bool enabled) { wheelEnabled_ = enabled; }
    // True while a mouse press is being handled (the handle may jump before the drag starts).
    bool isHandlingPress() const { return handlingPress_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    bool handlingPress_ = false;
    bool wheelEnabled_ = true;
};

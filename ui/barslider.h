#pragma once

#include <QSlider>

// The horizontal slider of the transport bar. A click on the groove jumps the handle there and
// starts a drag, as platform sliders do, instead of stepping by pages on a repeat timer; so a
// click is one press and one release. The keys that the menu uses without modifiers (Space,
// Left, Right, M) are left to the menu's shortcuts.
class BarSlider : public QSlider {
public:
    explicit BarSlider(QWidget* parent = nullptr);

    // Whether the mouse wheel moves the slider; when off, the wheel goes to the parent.
    void setWheelEnabled(bool enabled) { wheelEnabled_ = enabled; }
    // True while a mouse press is being handled (the handle may jump before the drag starts).
    bool isHandlingPress() const { return handlingPress_; }

    // Space, Left, Right and M without modifiers, which belong to the menu commands.
    static bool isMenuKey(int key, Qt::KeyboardModifiers modifiers);

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    bool handlingPress_ = false;
    bool wheelEnabled_ = true;
};

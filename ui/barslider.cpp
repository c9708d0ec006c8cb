/*
 * Turns a press on the groove into a jump followed by an ordinary press on the handle, so QSlider
 * does the dragging itself. Presses that don't qualify go to QSlider unchanged.
 */
#include "ui/barslider.h"

#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QStyle>
#include <QStyleOptionSlider>

BarSlider::BarSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {}

void BarSlider::mousePressEvent(QMouseEvent* event)
{
    // Set before the jump, so a slot called by it can ask isHandlingPress(); reset on every return
    // path.
    QScopedValueRollback guard(handlingPress_, true);
    if (event->button() != Qt::LeftButton || event->buttons() != Qt::LeftButton ||
        minimum() == maximum() || orientation() != Qt::Horizontal) {
        QSlider::mousePressEvent(event);
        return;
    }
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect handle =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    const QPoint at = event->position().toPoint();
    if (handle.contains(at)) {
        QSlider::mousePressEvent(event);
        return;
    }
    // Move the handle under the pointer, then press on it: the drag starts from there.
    const QRect groove =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    // The handle's centre travels this far. With a groove 200 wide starting at 0 and a handle of
    // 20, span is 180; a press at x = 100 gives offset 90, the middle value.
    const int span = groove.width() - handle.width();
    const int offset = at.x() - groove.x() - handle.width() / 2;
    setSliderPosition(
        QStyle::sliderValueFromPosition(minimum(), maximum(), offset, span, option.upsideDown));
    // The position has changed, so the option must be refreshed before asking where the handle is
    // now.
    initStyleOption(&option);
    const QPointF centre =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this).center();
    const QPointF shift = centre - event->position();
    QMouseEvent onHandle(event->type(), centre, event->scenePosition() + shift,
                         event->globalPosition() + shift, event->button(), event->buttons(),
                         event->modifiers(), event->pointingDevice());
    QSlider::mousePressEvent(&onHandle);
    // The caller sees only the original event, so the copy's answer is carried back to it.
    event->setAccepted(onHandle.isAccepted());
}

void BarSlider::wheelEvent(QWheelEvent* event)
{
    if (wheelEnabled_)
        QSlider::wheelEvent(event);
    else
        event->ignore();
}

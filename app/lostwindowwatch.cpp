#include "app/lostwindowwatch.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <xcb/xcb.h>

LostWindowWatch::LostWindowWatch(std::function<void(QWidget*)> lost, QObject* parent)
    : QObject(parent), lost_(std::move(lost))
{
    QCoreApplication::instance()->installNativeEventFilter(this);
}

LostWindowWatch::~LostWindowWatch()
{
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeNativeEventFilter(this);
}

bool LostWindowWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_DESTROY_NOTIFY)
        return false;
    const auto* destroyed = static_cast<const xcb_destroy_notify_event_t*>(message);
    // Qt forgets the id of a window it destroys itself before the server reports it: a widget
    // that still has this id lost its window to someone else.
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (!window->testAttribute(Qt::WA_WState_Created) ||
            window->internalWinId() != destroyed->window)
            continue;
        QTimer::singleShot(0, this, [this, window = QPointer<QWidget>(window)] {
            if (window && lost_)
                lost_(window);
        });
        break;
    }
    return false;
}

#include "ui/videosurface.h"

#include "core/playerstore.h"

#include <QEvent>
#include <QPlatformSurfaceEvent>

VideoSurface::VideoSurface(PlayerStore& store, QWidget* parent) : QWidget(parent), store_(store)
{
    setObjectName(QStringLiteral("videoSurface"));
    // libVLC embeds only into a real X11 window; the ancestors stay alien.
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_DontCreateNativeAncestors);
    // libVLC draws into a window of its own inside this one; Qt only ever fills it black.
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::ClickFocus);
}

VideoSurface::~VideoSurface()
{
    // QWidget's destructor destroys the native window after this class is gone; take it back
    // while it still exists.
    detach();
}

void VideoSurface::attach()
{
    const quintptr id = winId();
    if (id == drawable_)
        return;
    // The last window made is the one the player draws into.
    drawable_ = id;
    store_.attachVideoWindow(id);
    // The platform tells the QWindow, not the widget, that the native window is going.
    if (QWindow* window = windowHandle(); window && window != watchedWindow_) {
        window->installEventFilter(this);
        watchedWindow_ = window;
    }
}

void VideoSurface::detach()
{
    if (!drawable_)
        return;
    store_.detachVideoWindow(std::exchange(drawable_, 0));
}

void VideoSurface::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    attach();
}

bool VideoSurface::event(QEvent* event)
{
    // A reparented native widget gets a new window: hand the new one over.
    if (event->type() == QEvent::WinIdChange && isVisible())
        attach();
    return QWidget::event(event);
}

bool VideoSurface::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == watchedWindow_ && event->type() == QEvent::PlatformSurface &&
        static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
            QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed)
        detach();
    return QWidget::eventFilter(watched, event);
}

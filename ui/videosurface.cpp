#include "ui/videosurface.h"

#include "core/mediaengine.h"

#include <QEvent>

VideoSurface::VideoSurface(engine::Player& player, QWidget* parent)
    : QWidget(parent), player_(player)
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

void VideoSurface::attach()
{
    const quintptr id = winId();
    if (id == drawable_)
        return;
    // The last window made is the one the player draws into.
    drawable_ = id;
    player_.setDrawable(id);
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

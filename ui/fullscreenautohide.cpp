/*
 * Decides when the controls hide from three sources: an event filter on the whole application,
 * signals of the store, and timers. User activity leads to showControls(), which starts the idle
 * time again; when it runs out, idleTimeRanOut() checks the conditions afresh and may call
 * hideControls(). The store matters only while the controls are hidden. Entering full screen
 * starts the idle timer, and leaving it stops the timer and shows the controls.
 */
#include "ui/fullscreenautohide.h"

#include "core/playerstore.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMouseEvent>

FullScreenAutoHide::FullScreenAutoHide(PlayerStore& store, QWidget& picture,
                                       std::function<void(bool)> setHidden, QObject* parent)
    : QObject(parent), store_(store), picture_(&picture), setHidden_(std::move(setHidden))
{
    idle_.setSingleShot(true);
    idle_.setInterval(defaultIdleTime);
    connect(&idle_, &QTimer::timeout, this, &FullScreenAutoHide::idleTimeRanOut);
    grace_.setSingleShot(true);
    grace_.setInterval(defaultNoPictureGrace);
    // The state may have changed during the grace, so it is checked again here: a video that plays
    // by now keeps the controls hidden.
    connect(&grace_, &QTimer::timeout, this, [this] {
        if (hidden_ && !videoPlays())
            showControls();
    });
    clickReveal_.setSingleShot(true);
    connect(&clickReveal_, &QTimer::timeout, this, &FullScreenAutoHide::showControls);

    const auto follow = [this] { followStore(); };
    connect(&store, &PlayerStore::isPlayingChanged, this, follow);
    connect(&store, &PlayerStore::isLoadingChanged, this, follow);
    connect(&store, &PlayerStore::hasVideoChanged, this, follow);
    qApp->installEventFilter(this);
}

void FullScreenAutoHide::addControl(QWidget* control)
{
    controls_.append(control);
}

bool FullScreenAutoHide::fullScreen() const
{
    const QWidget* top = window();
    return top && top->isFullScreen();
}

// Objects that are no widgets fail the cast, and widgets in a dialog or menu have another
// window(). Once the picture is deleted window() is null, and no widget matches.
bool FullScreenAutoHide::belongsToWindow(QObject* object) const
{
    auto* widget = qobject_cast<QWidget*>(object);
    return widget && widget->window() == window();
}

bool FullScreenAutoHide::videoPlays() const
{
    return store_.isPlaying() && store_.hasVideo();
}

bool FullScreenAutoHide::keptByUser() const
{
    if (QApplication::activePopupWidget() || QApplication::activeModalWidget())
        return true;
    // Asked afresh, because lastPointer_ follows only the events of this window. Both the pointer
    // and the control's rectangle are in global coordinates, so it does not matter how deeply a
    // control is nested.
    const QPoint pointer = QCursor::pos();
    for (const QPointer<QWidget>& control : controls_) {
        if (control && control->isVisible() &&
            QRect(control->mapToGlobal(QPoint(0, 0)), control->size()).contains(pointer))
            return true;
    }
    return false;
}

void FullScreenAutoHide::idleTimeRanOut()
{
    if (!fullScreen())
        return;
    // The timer is single-shot: without the restart, controls kept once would stay until the user
    // acted again. With 3 s of idle time and timeouts at 3 s and 6 s, a video resumed at 4 s hides
    // them at 6 s, since the store does not restart the timer.
    if (!hidden_ && videoPlays() && !keptByUser())
        hideControls();
    else
        idle_.start();
    emit idleTimeReached();
}

void FullScreenAutoHide::followStore()
{
    // The store writes these five times a second: act only on a change of what they mean.
    if (!hidden_)
        return;
    if (videoPlays()) {
        grace_.stop();
    } else if (!store_.isPlaying() && !store_.isLoading()) {
        showControls();
    } else if (!grace_.isActive()) {
        grace_.start();
    }
}

void FullScreenAutoHide::followWindowState()
{
    const bool full = fullScreen();
    // The event also comes when the window is maximised or minimised; only a change of full screen
    // counts.
    if (full == wasFullScreen_)
        return;
    wasFullScreen_ = full;
    if (full) {
        idle_.start();
    } else {
        idle_.stop();
        showControls();
    }
}

void FullScreenAutoHide::userActed()
{
    if (!fullScreen())
        return;
    showControls();
}

// hidden_ stays true until clickReveal_ fires. Qt can pass one press up through several parents,
// so a running timer is not started again.
void FullScreenAutoHide::clickedWhileHidden()
{
    setPointerHidden(false);
    if (!clickReveal_.isActive()) {
        clickReveal_.setInterval(QApplication::doubleClickInterval());
        clickReveal_.start();
    }
}

void FullScreenAutoHide::hideControls()
{
    // Set before setHidden_ runs: the layout change may bring a move event for the same spot,
    // which lastPointer_ then filters out.
    hidden_ = true;
    lastPointer_ = QCursor::pos();
    setHidden_(true);
    setPointerHidden(true);
    emit controlsHiddenChanged(true);
}

void FullScreenAutoHide::showControls()
{
    // Pending timers go first, so that neither acts later on a state that is already settled.
    clickReveal_.stop();
    grace_.stop();
    // Outside the check of hidden_, because pointer and controls can differ: after a click on the
    // picture the pointer is back while the controls are still hidden.
    setPointerHidden(false);
    if (hidden_) {
        hidden_ = false;
        setHidden_(false);
        emit controlsHiddenChanged(false);
    }
    // Runs even when nothing was hidden, which is how each movement puts the hiding off by the
    // full idle time.
    if (fullScreen())
        idle_.start();
}

void FullScreenAutoHide::setPointerHidden(bool hidden)
{
    if (pointerHidden_ == hidden)
        return;
    pointerHidden_ = hidden;
    if (hidden) {
        // Each native window shows its own pointer: libVLC's picture and the layers above it
        // would otherwise keep the one Qt last gave them. A widget with a pointer of its own
        // keeps it, and gets it back.
        blankedWidgets_.clear();
        if (!picture_)
            return;
        // Collected anew at each hiding, so widgets added to the picture since the last time are
        // included.
        QList<QWidget*> widgets = picture_->findChildren<QWidget*>();
        widgets.prepend(picture_);
        for (QWidget* widget : widgets) {
            if (widget->testAttribute(Qt::WA_SetCursor))
                continue;
            widget->setCursor(Qt::BlankCursor);
            blankedWidgets_.append(widget);
        }
    } else {
        // A widget deleted while its pointer was blank reads as null here.
        for (const QPointer<QWidget>& widget : std::as_const(blankedWidgets_)) {
            if (widget)
                widget->unsetCursor();
        }
        blankedWidgets_.clear();
    }
}

bool FullScreenAutoHide::eventFilter(QObject* watched, QEvent* event)
{
    // Every event of the application passes here: the type first.
    switch (event->type()) {
    case QEvent::WindowStateChange:
        if (watched == window())
            followWindowState();
        break;
    case QEvent::MouseMove:
        // Qt hands a move up the parents until one takes it: the same move comes again.
        if (belongsToWindow(watched)) {
            const QPoint pointer = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
            if (pointer != lastPointer_) {
                lastPointer_ = pointer;
                userActed();
            }
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (belongsToWindow(watched)) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            lastPointer_ = mouse->globalPosition().toPoint();
            // While hidden, the second press of a double click arrives as MouseButtonDblClick and
            // matches neither branch, so it does not reveal the controls early. A press of another
            // button reveals them at once.
            if (hidden_ && mouse->button() == Qt::LeftButton &&
                event->type() == QEvent::MouseButtonPress)
                clickedWhileHidden();
            else if (event->type() == QEvent::MouseButtonPress || !hidden_)
                userActed();
        }
        break;
    case QEvent::Shortcut:
        // A key that ran one of the window's commands (a disabled command takes no key).
        if (auto* action = qobject_cast<QAction*>(watched); action && window() &&
                                                              window()->actions().contains(action))
            userActed();
        break;
    case QEvent::KeyPress:
        // Keys typed into a control that shows (the list, a slider) keep the controls.
        if (!hidden_ && belongsToWindow(watched))
            userActed();
        break;
    default:
        break;
    }
    // The base class returns false, so the filter only watches and the event still reaches its
    // receiver.
    return QObject::eventFilter(watched, event);
}

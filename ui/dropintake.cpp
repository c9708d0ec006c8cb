/*
 * Watches one window through an event filter and turns file drops on it into playlist additions.
 * Drag events update the targeted state, whose changes are signalled, and a drop with local files
 * is accepted at once and handed to the store on a later turn of the event loop.
 */
#include "ui/dropintake.h"

#include "core/playerstore.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QWidget>

DropIntake::DropIntake(PlayerStore& store, QObject* parent) : QObject(parent), store_(&store) {}

void DropIntake::attach(QWidget* window)
{
    if (window_ == window)
        return;
    // Only one window is watched at a time; the filter left on the old one would keep receiving
    // its events.
    if (window_)
        window_->removeEventFilter(this);
    window_ = window;
    if (!window_)
        return;
    window_->setAcceptDrops(true);
    window_->installEventFilter(this);
}

QList<QUrl> DropIntake::fileUrls(const QMimeData* data)
{
    QList<QUrl> urls;
    if (!data || !data->hasUrls())
        return urls;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            urls.append(url);
    }
    return urls;
}

void DropIntake::setTargeted(bool targeted)
{
    // Move events repeat while a drag hovers, so the signal goes out only when the state changes.
    if (targeted_ == targeted)
        return;
    targeted_ = targeted;
    emit targetedChanged(targeted);
}

bool DropIntake::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != window_)
        return QObject::eventFilter(watched, event);

    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (fileUrls(drag->mimeData()).isEmpty()) {
            drag->ignore();
            return true;
        }
        drag->acceptProposedAction();
        setTargeted(true);
        return true;
    }
    case QEvent::DragLeave:
        setTargeted(false);
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        // No leave event follows a drop, so the hover state ends here, whatever was dropped.
        setTargeted(false);
        const QList<QUrl> urls = fileUrls(drop->mimeData());
        if (urls.isEmpty()) {
            drop->ignore();
            return true;
        }
        drop->acceptProposedAction();
        // The drop is answered at once; starting playback (which stops the engine first, up to
        // a second) happens on the next turn, outside the drag-and-drop exchange.
        QTimer::singleShot(0, this, [store = store_, urls] {
            if (store)
                store->add(urls, true);
        });
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

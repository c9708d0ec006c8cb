/*
 * Turns the store's playing and video state into a single screen saver inhibit held over D-Bus.
 * The store's signals lead to update(), which compares what is wanted with what is held and calls
 * inhibit() or release(). The answer to an inhibit comes later and runs update() again, so a
 * change made during the wait is still acted on. A nonzero cookie_ means an inhibit is held.
 */
#include "app/screensaverinhibit.h"

#include "core/playerstore.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {

const QString service = QStringLiteral("org.freedesktop.ScreenSaver");
const QString path = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString interface = QStringLiteral("org.freedesktop.ScreenSaver");

} // namespace

ScreenSaverInhibitor::ScreenSaverInhibitor(PlayerStore& store, QDBusConnection bus,
                                           QObject* parent)
    : QObject(parent), store_(store), bus_(bus)
{
    connect(&store_, &PlayerStore::isPlayingChanged, this, &ScreenSaverInhibitor::update);
    connect(&store_, &PlayerStore::statusChanged, this, &ScreenSaverInhibitor::update);
    connect(&store_, &PlayerStore::hasVideoChanged, this, &ScreenSaverInhibitor::update);
    update();
}

ScreenSaverInhibitor::~ScreenSaverInhibitor()
{
    shutDown();
}

void ScreenSaverInhibitor::shutDown()
{
    // Set before the wait below: the answer's handler calls update(), which must not inhibit
    // again.
    shutDown_ = true;
    wanted_ = false;
    // An inhibit still on its way is answered first, then released.
    if (pending_)
        pending_->waitForFinished();
    release(true);
}

void ScreenSaverInhibitor::update()
{
    wanted_ = !shutDown_ && store_.playbackState() == PlayerStore::PlaybackState::Playing &&
              store_.hasVideo();
    // While a request is under way neither branch runs, as no cookie has come yet; the answer's
    // handler decides then.
    if (wanted_ && !holding() && !requestPending_)
        inhibit();
    else if (!wanted_ && holding())
        release(false);
}

void ScreenSaverInhibitor::inhibit()
{
    if (!bus_.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface,
                                                       QStringLiteral("Inhibit"));
    call << QStringLiteral("Quivera") << QStringLiteral("Reproduciendo un vídeo");
    requestPending_ = true;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    pending_ = watcher;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        requestPending_ = false;
        const QDBusPendingReply<uint> reply = *w;
        if (reply.isError()) {
            if (!missingLogged_) {
                missingLogged_ = true;
                qInfo("The screen saver cannot be held off while a video plays: %s",
                      qPrintable(reply.error().message()));
            }
            // cookie_ stays 0, so the next store signal that finds video playing asks again; only
            // the message is limited to once.
            return;
        }
        cookie_ = reply.value();
        // The video stopped while we waited for the answer, or started again.
        update();
    });
}

void ScreenSaverInhibitor::release(bool wait)
{
    if (!holding())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface,
                                                       QStringLiteral("UnInhibit"));
    call << cookie_;
    // The call has its copy, so holding() can turn false at once and a second release does
    // nothing.
    cookie_ = 0;
    if (wait)
        bus_.call(call, QDBus::Block, 1000);
    else
        bus_.asyncCall(call);
}

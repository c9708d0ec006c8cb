/*
 * Puts the player on the session bus as an MPRIS service, so that the desktop can show and control
 * it. Requests arrive at two adaptors on a child object and go on to the store, directly or
 * through the service. Changes travel the other way: store signals schedule one comparison of a
 * fresh snapshot with the last announced one, and only differences are sent. The position is not
 * in the snapshot; a separate slot follows it and reports jumps. Construction only starts the
 * watching: registerOn has to succeed before anything is sent, and withdraw takes the player off
 * the bus again.
 */
#include "app/mpris.h"

#include "core/playbackrate.h"
#include "core/playerstore.h"
#include "ui/fullscreen.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cmath>
#include <utility>

namespace {

const QString objectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString serviceName = QStringLiteral("org.mpris.MediaPlayer2.quivera");
const QString rootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString noTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");
// Further than this from where playback should be is a jump, not the clock moving on.
constexpr double jumpSeconds = 1.0;

// MPRIS counts time in whole microseconds, the store in seconds: 2.5 becomes 2500000.
qlonglong microseconds(double seconds)
{
    return static_cast<qlonglong>(std::llround(seconds * 1e6));
}

} // namespace

MprisService::MprisService(PlayerStore& store, Hooks hooks, QObject* parent)
    : QObject(parent), store_(store), hooks_(std::move(hooks)),
      bus_(QDBusConnection::sessionBus())
{
    // These are the store changes that can alter the snapshot. A property added to Published needs
    // its signal here, or its changes wait until some other one triggers a comparison.
    for (auto signal : {&PlayerStore::playlistChanged, &PlayerStore::isPlayingChanged,
                        &PlayerStore::isLoadingChanged, &PlayerStore::statusChanged,
                        &PlayerStore::durationChanged, &PlayerStore::volumeChanged,
                        &PlayerStore::isSeekableChanged, &PlayerStore::rateChanged})
        connect(&store_, signal, this, &MprisService::scheduleAnnouncement);
    connect(&store_, &PlayerStore::elapsedChanged, this, &MprisService::elapsedWritten);
    // The baseline for the first comparison: clients read the current values themselves, so only
    // what changes from here on is announced.
    announced_ = readPublished();
    lastTrack_ = announced_.trackId;
    lastElapsed_ = store_.elapsed();
    lastAdvancing_ = store_.isPlaying();
    // elapsedWritten measures gaps with restart(), which needs a timer that is already running.
    lastSeen_.start();
}

MprisService::~MprisService()
{
    if (exported_)
        bus_.unregisterObject(objectPath);
}

// Returns the bus name obtained, or an empty string with the object taken down again. The object
// is registered before the name, so a client that reacts to the name finds it already answering.
QString MprisService::registerOn(QDBusConnection bus)
{
    bus_ = bus;
    if (!bus_.isConnected() || !bus_.interface())
        return {};
    // QtDBus looks for adaptors among an object's children. They also die with it, so deleting
    // this object is all the clean-up they need.
    exported_ = new QObject(this);
    new MprisRootAdaptor(exported_, *this);
    new MprisPlayerAdaptor(exported_, *this);
    if (!bus_.registerObject(objectPath, exported_)) {
        delete exported_;
        exported_ = nullptr;
        return {};
    }
    // One player per name: a second Quivera (a diagnostics run, a start that found the first
    // one deaf) takes its own instance name, as MPRIS asks.
    for (const QString& name :
         {serviceName, serviceName + QStringLiteral(".instance%1").arg(QCoreApplication::applicationPid())}) {
        // Without queueing, a taken name fails at once and the loop goes on to the next, such as
        // "org.mpris.MediaPlayer2.quivera.instance4321" for process 4321. Refusing replacement
        // keeps the name for as long as this process holds it.
        const auto reply = bus_.interface()->registerService(
            name, QDBusConnectionInterface::DontQueueService,
            QDBusConnectionInterface::DontAllowReplacement);
        if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
            name_ = name;
            return name;
        }
    }
    bus_.unregisterObject(objectPath);
    delete exported_;
    exported_ = nullptr;
    return {};
}

// Does nothing when the player is not on the bus, so a second call is harmless. Afterwards
// announceChanges still updates its snapshot but sends nothing.
void MprisService::withdraw()
{
    if (!exported_)
        return;
    bus_.unregisterObject(objectPath);
    if (!name_.isEmpty())
        bus_.unregisterService(std::exchange(name_, QString()));
    // The object itself may be answering the call that asked for this: it goes later.
    exported_->deleteLater();
    exported_ = nullptr;
}

QString MprisService::playbackStatus() const
{
    // Without a current item the answer is "Stopped", whatever the playback state says.
    if (store_.playlist().currentID.isNull())
        return QStringLiteral("Stopped");
    // A media still opening is not playing yet: the desktop hears "Playing" when the window
    // shows it.
    switch (store_.playbackState()) {
    case PlayerStore::PlaybackState::Playing:
        return QStringLiteral("Playing");
    case PlayerStore::PlaybackState::Paused:
        return QStringLiteral("Paused");
    case PlayerStore::PlaybackState::Stopped:
        break;
    }
    return QStringLiteral("Stopped");
}

QDBusObjectPath MprisService::trackId() const
{
    const std::optional<PlaylistItem> current = store_.playlist().currentItem();
    if (!current)
        return QDBusObjectPath(noTrack);
    // A D-Bus path element may hold only letters, digits and underscores. Id128 writes the id as
    // 32 hex digits, without the braces and hyphens of the usual form.
    return QDBusObjectPath(QStringLiteral("/io/github/quivera/Quivera/track/") +
                           current->id.toString(QUuid::Id128));
}

// With no current item the map holds just the track id, which is then the NoTrack path. The length
// is left out while the duration is 0 rather than published as zero.
QVariantMap MprisService::metadata() const
{
    QVariantMap map;
    map.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(trackId()));
    const std::optional<PlaylistItem> current = store_.playlist().currentItem();
    if (!current)
        return map;
    map.insert(QStringLiteral("xesam:url"), current->url.toString(QUrl::FullyEncoded));
    map.insert(QStringLiteral("xesam:title"), current->url.fileName(QUrl::FullyDecoded));
    if (store_.duration() > 0)
        map.insert(QStringLiteral("mpris:length"), microseconds(store_.duration()));
    return map;
}

double MprisService::volume() const
{
    return store_.volume() / 100.0;
}

double MprisService::rate() const
{
    return store_.rate();
}

void MprisService::setRate(double rate)
{
    // NaN is tested by name because every comparison with it is false, so it would slip past the
    // checks below and reach the store.
    if (std::isnan(rate) || rate < 0)
        return;
    if (rate == 0) {
        // MPRIS: a client that sets 0 asks for a pause.
        if (store_.isPlaying())
            store_.togglePlay();
        return;
    }
    // The store brings it into the range: the "best fit" MPRIS allows for a speed it cannot use.
    store_.setRate(rate);
}

qlonglong MprisService::position() const
{
    return microseconds(store_.elapsed());
}

bool MprisService::canGoNext() const
{
    return !store_.playlist().nextID().isNull();
}

bool MprisService::canGoPrevious() const
{
    // True on the first item too: this asks for a current item, not for one before it.
    return !store_.playlist().currentID.isNull();
}

bool MprisService::canPlay() const
{
    // Looks at the list, not at the current item, so playback can also be started when nothing is
    // current.
    return !store_.playlist().items.isEmpty();
}

bool MprisService::canPause() const
{
    return !store_.playlist().currentID.isNull();
}

bool MprisService::canSeek() const
{
    // The length is needed as well: with a duration of 0, a forward Seek would count as past the
    // end and skip to the next item.
    return store_.isSeekable() && store_.duration() > 0;
}

bool MprisService::fullscreen() const
{
    QWidget* window = hooks_.window ? hooks_.window() : nullptr;
    return window && window->isFullScreen();
}

// Callers check canSeek and the range first. The flag keeps elapsedWritten quiet if the store
// writes the position during the seek, so the jump is reported once, below. Resetting the position
// and the clock makes the next tick count from the new place.
void MprisService::seekTo(double seconds)
{
    seeking_ = true;
    store_.seek(seconds);
    seeking_ = false;
    lastElapsed_ = store_.elapsed();
    lastSeen_.restart();
    emit seeked(position());
}

MprisService::Published MprisService::readPublished() const
{
    Published now;
    now.status = playbackStatus();
    if (const std::optional<PlaylistItem> current = store_.playlist().currentItem()) {
        now.trackId = current->id;
        now.url = current->url;
    }
    // 0 stands for an unknown length, in step with metadata, which then leaves the entry out.
    now.lengthUs = store_.duration() > 0 ? microseconds(store_.duration()) : 0;
    now.volume = volume();
    now.rate = rate();
    now.canGoNext = canGoNext();
    now.canGoPrevious = canGoPrevious();
    now.canPlay = canPlay();
    now.canPause = canPause();
    now.canSeek = canSeek();
    now.fullscreen = fullscreen();
    return now;
}

void MprisService::scheduleAnnouncement()
{
    // The store writes its fields five times a second, mostly unchanged; compare once after
    // each burst.
    if (announcementScheduled_)
        return;
    announcementScheduled_ = true;
    QTimer::singleShot(0, this, &MprisService::announceChanges);
}

void MprisService::announceChanges()
{
    // Cleared first, so that a change arriving from here on schedules another pass instead of
    // being lost.
    announcementScheduled_ = false;
    QWidget* window = hooks_.window ? hooks_.window() : nullptr;
    // The hook may return another window than last time, or none. The event filter moves along
    // with it, since full screen changes are noticed only through the watched window.
    if (window != watchedWindow_) {
        if (watchedWindow_)
            watchedWindow_->removeEventFilter(this);
        watchedWindow_ = window;
        if (window)
            window->installEventFilter(this);
    }
    const Published now = readPublished();
    if (now == announced_)
        return;
    QVariantMap player;
    if (now.status != announced_.status)
        player.insert(QStringLiteral("PlaybackStatus"), now.status);
    // Metadata is a single property, so a change in any of these three sends the whole map again.
    if (now.trackId != announced_.trackId || now.url != announced_.url ||
        now.lengthUs != announced_.lengthUs)
        player.insert(QStringLiteral("Metadata"), metadata());
    if (now.volume != announced_.volume)
        player.insert(QStringLiteral("Volume"), now.volume);
    if (now.rate != announced_.rate)
        player.insert(QStringLiteral("Rate"), now.rate);
    if (now.canGoNext != announced_.canGoNext)
        player.insert(QStringLiteral("CanGoNext"), now.canGoNext);
    if (now.canGoPrevious != announced_.canGoPrevious)
        player.insert(QStringLiteral("CanGoPrevious"), now.canGoPrevious);
    if (now.canPlay != announced_.canPlay)
        player.insert(QStringLiteral("CanPlay"), now.canPlay);
    if (now.canPause != announced_.canPause)
        player.insert(QStringLiteral("CanPause"), now.canPause);
    if (now.canSeek != announced_.canSeek)
        player.insert(QStringLiteral("CanSeek"), now.canSeek);
    // Has to be worked out before announced_ is overwritten on the next line. It is kept out of
    // the player map because Fullscreen belongs to the root interface, and a PropertiesChanged
    // signal speaks for one interface only.
    const bool fullscreenChanged = now.fullscreen != announced_.fullscreen;
    // Stored even when nothing is exported, so that a later registration does not announce old
    // changes.
    announced_ = now;
    if (!exported_)
        return;
    const auto send = [this](const QString& interface, const QVariantMap& changed) {
        QDBusMessage signal = QDBusMessage::createSignal(
            objectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("PropertiesChanged"));
        // The empty last list is for properties named without a value; here the new values are
        // sent along.
        signal << interface << changed << QStringList();
        bus_.send(signal);
    };
    if (!player.isEmpty())
        send(playerInterface, player);
    if (fullscreenChanged)
        send(rootInterface, {{QStringLiteral("Fullscreen"), now.fullscreen}});
}

// Compares the position with where playback should have got to. From 10.0 s, 0.2 s later at 4×,
// 10.8 is expected: 10.9 is ordinary progress, 60 is a jump and emits seeked.
void MprisService::elapsedWritten()
{
    const double elapsed = store_.elapsed();
    // Every refresh writes the position, twice at the end of a medium: compare plain ids.
    const QUuid track = store_.playlist().currentID;
    // Restarted on every write, jump or not, so that the gap covers just the time since the
    // previous one.
    const double since = lastSeen_.restart() / 1000.0;
    // Playback advances at its speed: at 4×, a tick that comes a little late is no jump.
    const double expected = lastElapsed_ + (lastAdvancing_ ? since * store_.rate() : 0);
    // A new track starting at 0 is no jump, and a seek made through seekTo reports itself.
    const bool jumped = !seeking_ && track == lastTrack_ && store_.isSeekable() &&
                        playbackStatus() != QLatin1String("Stopped") &&
                        std::abs(elapsed - expected) > jumpSeconds;
    lastTrack_ = track;
    lastElapsed_ = elapsed;
    // Kept for the next call: a gap is judged by whether playback was running when it began.
    lastAdvancing_ = store_.isPlaying();
    if (jumped)
        emit seeked(position());
}

// Going in or out of full screen is a window event, not a store signal. The event is only observed
// and passed on.
bool MprisService::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == watchedWindow_ && event->type() == QEvent::WindowStateChange)
        scheduleAnnouncement();
    return QObject::eventFilter(watched, event);
}

// --- org.mpris.MediaPlayer2

MprisRootAdaptor::MprisRootAdaptor(QObject* exported, MprisService& service)
    : QDBusAbstractAdaptor(exported), service_(service)
{
}

void MprisRootAdaptor::setFullscreen(bool fullscreen)
{
    QWidget* window = service_.hooks().window ? service_.hooks().window() : nullptr;
    // The helper toggles, so it is called only when the state differs; asking twice for full
    // screen does not leave it.
    if (window && window->isFullScreen() != fullscreen)
        toggleFullScreen(window);
}

QStringList MprisRootAdaptor::supportedMimeTypes() const
{
    return QStringLiteral(QUIVERA_MIME_TYPES).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

void MprisRootAdaptor::Raise()
{
    if (service_.hooks().raise)
        service_.hooks().raise();
}

// The service is the timer's context object: if it is destroyed first, the call is dropped.
void MprisRootAdaptor::Quit()
{
    // After the answer has gone out.
    if (service_.hooks().quit)
        QTimer::singleShot(0, &service_, service_.hooks().quit);
}

// --- org.mpris.MediaPlayer2.Player

MprisPlayerAdaptor::MprisPlayerAdaptor(QObject* exported, MprisService& service)
    : QDBusAbstractAdaptor(exported), service_(service)
{
    // The adaptor's own signal is the one QtDBus sends to clients, so the service's is relayed to
    // it.
    connect(&service, &MprisService::seeked, this, &MprisPlayerAdaptor::Seeked);
}

double MprisPlayerAdaptor::minimumRate() const
{
    return PlaybackRate::minimum;
}

double MprisPlayerAdaptor::maximumRate() const
{
    return PlaybackRate::maximum;
}

void MprisPlayerAdaptor::setVolume(double volume)
{
    // A property write has no error answer: NaN is refused by ignoring it.
    if (std::isnan(volume))
        return;
    // 0.55 × 100 is 55.00000000000001 in binary: keep the percentage a user would have set.
    service_.store().setVolume(std::round(std::clamp(volume, 0.0, 1.0) * 100.0 * 1e6) / 1e6);
}

void MprisPlayerAdaptor::Next()
{
    service_.store().next();
}

void MprisPlayerAdaptor::Previous()
{
    service_.store().previous();
}

void MprisPlayerAdaptor::Pause()
{
    // Only a media that plays can pause: the store's toggle would start one still opening over.
    if (service_.store().isPlaying())
        service_.store().togglePlay();
}

void MprisPlayerAdaptor::PlayPause()
{
    // With an empty list the store would open the open panel: nothing to play here.
    if (service_.canPlay())
        service_.store().togglePlay();
}

void MprisPlayerAdaptor::Stop()
{
    service_.store().stop();
}

void MprisPlayerAdaptor::Play()
{
    // A media still opening is on its way to play: the store's toggle would start it over.
    if (service_.canPlay() && !service_.store().isPlaying() && !service_.store().isLoading())
        service_.store().togglePlay();
}

// The offset is relative and may be negative. At 170 s of 180, +20 s gives 190, past the end, and
// moves to the next item; -200 s gives -30 and goes to 0.
void MprisPlayerAdaptor::Seek(qlonglong offsetUs)
{
    if (!service_.canSeek())
        return;
    PlayerStore& store = service_.store();
    const double target = store.elapsed() + offsetUs / 1e6;
    if (target > store.duration()) {
        store.next();
        return;
    }
    service_.seekTo(std::max(target, 0.0));
}

void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath& trackId, qlonglong positionUs)
{
    // A track id that is no longer current means the request was meant for an earlier item, so it
    // is ignored.
    if (!service_.canSeek() || trackId != service_.trackId())
        return;
    const double target = positionUs / 1e6;
    // Positions outside the track are ignored, not brought into range as Seek does; exactly the
    // end is accepted.
    if (target < 0 || target > service_.store().duration())
        return;
    service_.seekTo(target);
}

void MprisPlayerAdaptor::OpenUri(const QString& uri, const QDBusMessage& message)
{
    const auto fail = [&](QDBusError::ErrorType type, const QString& text) {
        // Stops QtDBus from sending its automatic empty reply, which would otherwise answer the
        // call besides the error.
        message.setDelayedReply(true);
        service_.bus().send(message.createErrorReply(type, text));
    };
    // Strict parsing makes a malformed URI invalid instead of mending it into some other file's
    // name.
    const QUrl url(uri, QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile()) {
        fail(QDBusError::NotSupported, QStringLiteral("Quivera solo abre archivos locales (file://)."));
        return;
    }
    PlayerStore& store = service_.store();
    // The count before adding is the only sign of success used here: a list of the same size
    // afterwards is answered with an error.
    const qsizetype before = store.playlist().items.size();
    store.add({url}, true);
    if (store.playlist().items.size() == before)
        fail(QDBusError::InvalidArgs,
             QStringLiteral("No se pudo abrir «%1».").arg(url.toLocalFile()));
}

/*
 * Keeps the player's observable state and carries it to an engine player made by a factory.
 * Setters store the value before they signal it, so a slot that reads back sees the new one. The
 * engine's events come in through a doorbell, and a 200 ms timer queues refreshes besides. Stored
 * preferences are optional, so defaults_ is null without them. Shutting down ends the timer and
 * playback first, then detaches the store from the engine and waits for it within a bound.
 */
#include "core/playerstore.h"

#include "core/engineoptions.h"
#include "core/fileaccess.h"
#include "core/preferencesfile.h"
#include "core/vlcplayer.h"

#include <cmath>

namespace {

QStringList engineOptionList()
{
    QStringList options;
    for (const char* option : engine::engineOptions)
        options.append(QString::fromUtf8(option));
    return options;
}

// The stored volume, if it is a finite number. Settings files keep numbers as text.
std::optional<double> storedVolume(const PreferencesFile& settings)
{
    const QVariant value = settings.value(PlayerStore::volumeKey);
    if (!value.isValid())
        return std::nullopt;
    bool isNumber = false;
    double number = 0;
    // Only numbers and text are accepted; a stored true would otherwise convert to a volume of 1.
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        number = value.toDouble(&isNumber);
        break;
    case QMetaType::QString:
    case QMetaType::QByteArray:
        // " 55.5 " gives 55.5, while "55,5" fails, since the conversion expects a decimal point.
        number = value.toString().trimmed().toDouble(&isNumber);
        break;
    default:
        break;
    }
    // "nan" and "inf" parse as numbers but are no volume.
    if (!isNumber || !std::isfinite(number))
        return std::nullopt;
    return number;
}

} // namespace

PlayerStore::PlayerStore(bool persistPreferences, QObject* parent)
    : PlayerStore(persistPreferences, &engine::makeVlcPlayer, parent)
{
}

PlayerStore::PlayerStore(bool persistPreferences, const EngineFactory& makeEngine,
                         QObject* parent)
    : QObject(parent), status_(QStringLiteral("Listo para reproducir"))
{
    if (persistPreferences) {
        defaults_ = std::make_unique<PreferencesFile>();
        connect(defaults_.get(), &PreferencesFile::problemChanged, this,
                &PlayerStore::preferencesProblemChanged);
    }

    engineEventsBell_ = new Doorbell([this] { handleEngineEvents(); }, this);
    player_ = makeEngine(engineOptionList());

    if (defaults_) {
        // A stored 150 becomes 100, and setVolume() then writes 100 back because it differs from
        // the file; a stored 55 leaves the file untouched.
        if (const std::optional<double> stored = storedVolume(*defaults_))
            setVolume(std::clamp(*stored, 0.0, 100.0));
    }

    player_->setDelegate(this);
    // Needed when nothing was stored: setVolume() has not run then, and the engine has not been
    // told the initial volume.
    player_->setAudioVolume(static_cast<int>(volume_));

    timer_ = new QTimer(this);
    timer_->setInterval(200);
    connect(timer_, &QTimer::timeout, this, [this] {
        // The tick only schedules; the refresh runs in a later turn of the event loop.
        QMetaObject::invokeMethod(
            this,
            [store = QPointer<PlayerStore>(this)] {
                if (store)
                    store->refresh();
            },
            Qt::QueuedConnection);
    });
    timer_->start();
}

PlayerStore::~PlayerStore()
{
    // No engine callback may reach a half-destroyed store.
    player_->clearDelegate();
}

void PlayerStore::invalidateTimer()
{
    // Clearing the pointer below makes a second call harmless, so shutting down may be begun more
    // than once.
    if (timer_) {
        timer_->stop();
        delete timer_;
    }
    timer_ = nullptr;
}

void PlayerStore::shutDown()
{
    beginShutDown();
    player_->clearDrawable();
    player_->waitForCommands(engineDoneBound);
}

void PlayerStore::beginShutDown()
{
    // The timer goes first so that no new tick is scheduled, and the delegate last, so it is still
    // set while stop() runs.
    invalidateTimer();
    stop();
    player_->clearDelegate();
}

bool PlayerStore::engineCaughtUp() const
{
    // A bound of zero asks whether the commands are done without waiting for them.
    return player_->waitForCommands(std::chrono::milliseconds(0));
}

engine::MediaStatistics PlayerStore::currentMediaStatistics() const
{
    return currentMedia_.statistics();
}

void PlayerStore::attachVideoWindow(quintptr windowId)
{
    if (player_->drawable() != windowId)
        player_->setDrawable(windowId);
}

void PlayerStore::detachVideoWindow(quintptr windowId)
{
    // A late detach from a window that no longer holds the video must not stop playback in the
    // present one. Zero is refused first, as it would match a drawable of 0.
    if (windowId == 0 || player_->drawable() != windowId)
        return;
    // libVLC keeps drawing into the window it started with; it must be done before the window
    // goes, whatever order the rest of the program is torn down in.
    if (currentMedia_)
        stop();
    player_->clearDrawable();
    player_->waitForCommands(engineDoneBound);
}

void PlayerStore::setSelection(const QUuid& id)
{
    selection_ = id;
    emit selectionChanged();
}

void PlayerStore::setError(const std::optional<QString>& text)
{
    error_ = text;
    emit errorChanged();
}

void PlayerStore::setVolume(double volume)
{
    // NaN would pass through the clamp unchanged, and converting it to int is undefined.
    // Infinities need no such check: they clamp to 0 or 100.
    if (std::isnan(volume))
        return;
    volume_ = std::clamp(volume, 0.0, 100.0);
    emit volumeChanged();
    // The engine gets whole numbers: 55.9 is sent as 55, while volume_ and the settings keep 55.9.
    // A missing or unreadable stored volume compares unequal below, so it is written.
    player_->setAudioVolume(static_cast<int>(volume_));
    // What the file holds already is not written again: a start must not rewrite the file.
    if (defaults_ && storedVolume(*defaults_) != volume_)
        defaults_->setValue(volumeKey, volume_);
}

// Needs the wish to play and the shown state to agree. With isPlaying_ true while the shown state
// is still Paused, or with any state not named here, the answer is Stopped.
PlayerStore::PlaybackState PlayerStore::playbackState() const
{
    // As the status text says it: an event of the opening may be shown while the engine
    // already plays, until the engine's next event.
    const bool shownPlaying =
        shownState_ == engine::PlayerState::Playing || shownState_ == engine::PlayerState::Buffering;
    if (isPlaying_ && shownPlaying)
        return PlaybackState::Playing;
    if (!isPlaying_ && shownState_ == engine::PlayerState::Paused)
        return PlaybackState::Paused;
    return PlaybackState::Stopped;
}

QString PlayerStore::preferencesProblem() const
{
    return defaults_ ? defaults_->problem() : QString();
}

void PlayerStore::setMuted(bool muted)
{
    muted_ = muted;
    emit mutedChanged();
    player_->setAudioMuted(muted_);
}

void PlayerStore::applyAudioSettings()
{
    // Both calls are made before their results are combined, so a refused volume does not keep the
    // mute from being tried. The flag is true only when both succeeded.
    const bool volumeSet = player_->setAudioVolume(static_cast<int>(volume_));
    const bool muteSet = player_->setAudioMuted(muted_);
    audioSettingsApplied_ = volumeSet && muteSet;
}

void PlayerStore::writePlaylist(const Playlist& playlist)
{
    // Compared before the assignment overwrites the old ID. currentEntryChanged() runs last, when
    // playlist_ already holds the new list and its signal has gone out.
    const bool entryChanged = playlist.currentID != playlist_.currentID;
    playlist_ = playlist;
    emit playlistChanged();
    if (entryChanged)
        currentEntryChanged();
}

void PlayerStore::writeIsPlaying(bool value)
{
    isPlaying_ = value;
    emit isPlayingChanged();
}

void PlayerStore::writeIsLoading(bool value)
{
    isLoading_ = value;
    emit isLoadingChanged();
}

void PlayerStore::writeHasVideo(bool value)
{
    hasVideo_ = value;
    emit hasVideoChanged();
}

void PlayerStore::writeIsSeekable(bool value)
{
    isSeekable_ = value;
    emit isSeekableChanged();
}

void PlayerStore::writeElapsed(double value)
{
    elapsed_ = value;
    emit elapsedChanged();
}

void PlayerStore::writeDuration(double value)
{
    duration_ = value;
    emit durationChanged();
}

void PlayerStore::writeStatus(const QString& value)
{
    status_ = value;
    emit statusChanged();
}

void PlayerStore::releaseScopedAccess()
{
    // Emptied after the release, so each held URL is released once and a repeated call does
    // nothing.
    if (scopedURL_)
        FileAccess::release(*scopedURL_);
    scopedURL_.reset();
}

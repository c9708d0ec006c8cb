#pragma once

#include "core/playerstore.h"
#include "support/storewatch.h"

#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <cmath>

// What the store promises at every moment, whatever was done to it: the first broken promise
// in words, or an empty string.
inline QString brokenStorePromise(const PlayerStore& store, const StoreWatch& watch)
{
    const Playlist& playlist = store.playlist();
    if (!store.selection().isNull() && playlist.indexOf(store.selection()) < 0)
        return QStringLiteral("the selection names no entry of the list");
    if (!playlist.currentID.isNull() && playlist.indexOf(playlist.currentID) < 0)
        return QStringLiteral("the current entry is not in the list");

    const double elapsed = store.elapsed();
    const double duration = store.duration();
    if (!std::isfinite(elapsed) || elapsed < 0)
        return QStringLiteral("elapsed is %1").arg(elapsed);
    if (!std::isfinite(duration) || duration < 0)
        return QStringLiteral("duration is %1").arg(duration);
    if (duration > 0 && elapsed > duration)
        return QStringLiteral("elapsed %1 s is past the duration %2 s").arg(elapsed).arg(duration);
    if (!(store.volume() >= 0 && store.volume() <= 100))
        return QStringLiteral("volume is %1").arg(store.volume());
    if (!(store.rate() >= 0.25 && store.rate() <= 4))
        return QStringLiteral("the speed is %1").arg(store.rate());
    if (playlist.currentID.isNull() && store.rate() != 1)
        return QStringLiteral("the speed is %1 with no current entry").arg(store.rate());
    // The engine plays at the speed the store shows (libVLC keeps it as a float).
    if (std::abs(store.enginePlayer().rate() - store.rate()) > 1e-5)
        return QStringLiteral("the store says %1× but the engine plays at %2×")
            .arg(store.rate())
            .arg(store.enginePlayer().rate());
    if (!StoreWatch::statuses.contains(store.status()))
        return QStringLiteral("status «%1» is none of the program's").arg(store.status());
    if (store.isPlaying() && store.isLoading())
        return QStringLiteral("playing and loading at once");
    // Tracks belong to the current media: none without one, or once stopped.
    const bool noMedia = !playlist.currentItem() || store.status() == QStringLiteral("Detenido");
    if (noMedia && (!store.audioTracks().isEmpty() || !store.subtitleTracks().isEmpty() ||
                    store.audioTrack() != -1 || store.subtitleTrack() != -1))
        return QStringLiteral("tracks published without a media playing");
    if (noMedia && store.subtitleDelayMs() != 0)
        return QStringLiteral("a subtitle delay of %1 ms without a media playing")
            .arg(store.subtitleDelayMs());
    if (!watch.problem().isEmpty())
        return watch.problem();

    // The engine plays what the store calls current: while the store opens, plays or pauses
    // an entry, the engine has that entry's media; while the engine plays, the store says so.
    static const QStringList active = {
        QStringLiteral("Abriendo…"), QStringLiteral("Cargando…"),
        QStringLiteral("Reproduciendo"), QStringLiteral("En pausa")};
    const engine::Player& engine = store.enginePlayer();
    const auto current = playlist.currentItem();
    if (active.contains(store.status()) &&
        (!current || engine.mediaUrl() != current->url))
        return QStringLiteral("the store says «%1» for %2 but the engine has %3")
            .arg(store.status(), current ? current->url.fileName() : QStringLiteral("nothing"),
                 engine.mediaUrl().fileName());
    if (engine.isPlaying()) {
        if (!current || engine.mediaUrl() != current->url)
            return QStringLiteral("the engine plays %1 but the current entry is %2")
                .arg(engine.mediaUrl().fileName(),
                     current ? current->url.fileName() : QStringLiteral("none"));
        if (!active.contains(store.status()))
            return QStringLiteral("the engine plays while the status says «%1»")
                .arg(store.status());
    }
    return {};
}

// A seed from the environment variable `name`, or a fixed one: CI replays the same run, a
// person or a script asks for new ones.
inline quint32 seedFrom(const char* name, quint32 fallback)
{
    bool ok = false;
    const quint32 seed = qEnvironmentVariable(name).toUInt(&ok);
    return ok ? seed : fallback;
}

inline int countFrom(const char* name, int fallback)
{
    bool ok = false;
    const int count = qEnvironmentVariable(name).toInt(&ok);
    return ok && count > 0 ? count : fallback;
}

// A pause between two user actions: mostly none or a short one, sometimes long enough for a
// media to start or to end.
inline int userPauseMs(QRandomGenerator& random)
{
    const int kind = random.bounded(100);
    if (kind < 65)
        return random.bounded(20);
    if (kind < 95)
        return 20 + random.bounded(230);
    return 250 + random.bounded(1000);
}

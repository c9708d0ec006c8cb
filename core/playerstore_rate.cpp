#include "core/playerstore.h"

#include "core/playbackrate.h"

#include <cmath>

// The speed belongs to the entry being played. A file starts at 1× the first time it is
// played, also when the list moves on to it from a file played faster; the user hears of the
// change in a notice.
//
// The player's memory keeps each change the user makes for the file, and a file it knows
// starts at its own speed (core/playerstore_choices.cpp).

namespace {

QString speedNotice(double rate)
{
    return QStringLiteral("Velocidad: ") + PlaybackRate::text(rate);
}

} // namespace

void PlayerStore::setRate(double rate)
{
    if (std::isnan(rate) || playlist_.currentID.isNull())
        return;
    const double wanted = PlaybackRate::clamped(rate);
    if (PlaybackRate::same(wanted, rate_))
        return;
    writeRate(wanted);
    keepChoicesOfCurrent();
    emit noticeRequested(speedNotice(rate_));
}

void PlayerStore::slowDown()
{
    if (playlist_.currentID.isNull())
        return;
    if (PlaybackRate::same(rate_, PlaybackRate::minimum)) {
        emit noticeRequested(QStringLiteral("Velocidad mínima: ") + PlaybackRate::text(rate_));
        return;
    }
    writeRate(PlaybackRate::slower(rate_));
    keepChoicesOfCurrent();
    emit noticeRequested(speedNotice(rate_));
}

void PlayerStore::speedUp()
{
    if (playlist_.currentID.isNull())
        return;
    if (PlaybackRate::same(rate_, PlaybackRate::maximum)) {
        emit noticeRequested(QStringLiteral("Velocidad máxima: ") + PlaybackRate::text(rate_));
        return;
    }
    writeRate(PlaybackRate::faster(rate_));
    keepChoicesOfCurrent();
    emit noticeRequested(speedNotice(rate_));
}

void PlayerStore::resetRate()
{
    if (playlist_.currentID.isNull())
        return;
    if (!PlaybackRate::same(rate_, PlaybackRate::normal)) {
        writeRate(PlaybackRate::normal);
        keepChoicesOfCurrent();
    }
    emit noticeRequested(speedNotice(rate_));
}

void PlayerStore::writeRate(double value)
{
    rate_ = value;
    emit rateChanged();
    // The engine keeps the speed for every media until told otherwise.
    player_->setRate(rate_);
}

void PlayerStore::currentEntryChanged()
{
    const double start = PlaybackRate::normal;
    if (PlaybackRate::same(start, rate_))
        return;
    writeRate(start);
    if (!playlist_.currentID.isNull())
        emit noticeRequested(speedNotice(rate_));
}

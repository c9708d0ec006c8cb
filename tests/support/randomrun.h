#pragma once

#include "core/playerstore.h"
#include "support/eventloopgap.h"
#include "support/storeinvariants.h"
#include "support/storewatch.h"

#include <QDeadlineTimer>
#include <QRandomGenerator>
#include <QStringList>
#include <QTest>

#include <algorithm>
#include <functional>

// The loop of a random-use test: one random action, then a random user's pause, with every
// promise of brokenStorePromise() checked after the action and every 10 ms of the pause. A
// broken promise fails the test with the seed, the step and the last actions, so the run can
// be replayed. Counts what happened on the way and where the event loop waited longest.
class RandomRun {
public:
    RandomRun(PlayerStore& store, quint32 seed) : store_(store), seed_(seed), watch_(store)
    {
        QObject::connect(&store_, &PlayerStore::isPlayingChanged, &watch_, [this] {
            played_ += store_.isPlaying() && !wasPlaying_;
            wasPlaying_ = store_.isPlaying();
        });
        QObject::connect(&store_, &PlayerStore::errorChanged, &watch_,
                         [this] { messages_ += bool(store_.error()); });
    }

    // `act` does one action and says what it did; `afterStep`, when given, checks more after
    // the pause and returns false when it failed the test. Returns false when the test failed.
    bool run(int steps, QRandomGenerator& random, const std::function<QString()>& act,
             const std::function<bool(int step)>& afterStep = {})
    {
        gap_.start();
        for (int step = 0; step < steps; ++step) {
            // The gap that ends in this step's action or in the wait after it is this step's.
            gap_.setPhase(QString::number(step));
            const QString action = act();
            actions_.append(action);
            recent_.append(QStringLiteral("%1: %2").arg(step).arg(action));
            watch_.note(QStringLiteral("> ") + action);
            if (recent_.size() > 25)
                recent_.removeFirst();
            if (!check(step))
                return false;
            QDeadlineTimer pause(userPauseMs(random));
            while (!pause.hasExpired()) {
                QTest::qWait(int(std::clamp<qint64>(pause.remainingTime(), 1, 10)));
                if (!check(step))
                    return false;
            }
            if (afterStep && !afterStep(step))
                return false;
        }
        gap_.stop();
        return true;
    }

    int played() const { return played_; }
    int messages() const { return messages_; }
    qint64 longestGapMs() const { return gap_.longestMs(); }
    // "step N: action" of the longest gap.
    QString longestGapWhere() const
    {
        const int step = gap_.longestPhase().toInt();
        return QStringLiteral("step %1: %2").arg(step).arg(actions_.value(step));
    }

private:
    bool check(int step)
    {
        const QString broken = brokenStorePromise(store_, watch_);
        if (broken.isEmpty())
            return true;
        qWarning().noquote() << "last actions:\n  " + recent_.join(QStringLiteral("\n  "))
                             << "\nstore writes:\n" + watch_.history();
        QTest::qFail(qPrintable(QStringLiteral("seed %1, step %2 (%3): %4")
                                    .arg(seed_)
                                    .arg(step)
                                    .arg(recent_.isEmpty() ? QString() : recent_.last(), broken)),
                     __FILE__, __LINE__);
        return false;
    }

    PlayerStore& store_;
    const quint32 seed_;
    StoreWatch watch_;
    EventLoopGapMeter gap_;
    QStringList actions_;
    QStringList recent_;
    int played_ = 0;
    int messages_ = 0;
    bool wasPlaying_ = false;
};

#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

// The longest time the main thread went without turning its event loop: a 5 ms timer notes
// how late each of its ticks came. Whatever blocks the main thread (a store operation waiting
// on the engine, a slow refresh) shows as a gap. `phase` names what the test was doing; the
// longest gap keeps the phase it ended in.
class EventLoopGapMeter : public QObject {
public:
    explicit EventLoopGapMeter(QObject* parent = nullptr) : QObject(parent)
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(5);
        connect(&timer_, &QTimer::timeout, this, &EventLoopGapMeter::tick);
    }

    void start()
    {
        longest_ = 0;
        longestPhase_.clear();
        clock_.start();
        last_ = 0;
        timer_.start();
    }
    void stop()
    {
        tick();
        timer_.stop();
    }
    void setPhase(const QString& phase) { phase_ = phase; }

    qint64 longestMs() const { return longest_; }
    const QString& longestPhase() const { return longestPhase_; }

private:
    void tick()
    {
        if (!clock_.isValid())
            return;
        const qint64 now = clock_.elapsed();
        if (now - last_ > longest_) {
            longest_ = now - last_;
            longestPhase_ = phase_;
        }
        last_ = now;
    }

    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
    QString phase_;
    QString longestPhase_;
};

#pragma once

// The main thread's event-loop gaps: a 1 ms precise timer notes when each of its ticks came, and
// the time between two ticks is how long the main thread went without turning its event loop.
// For the longest gap it also keeps what the main thread did meanwhile: its CPU time and its
// time waiting for a CPU (from /proc/self/task/TID/schedstat; the rest it slept or was
// blocked), and, when a watchdog thread saw the gap pass `sampleAfterMs`, the main thread's
// stack at that moment (taken by a signal sent to it) and its scheduler state.

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// One gap: how long, where it began (from start()), and what the main thread did meanwhile.
struct Gap {
    double ms = 0;
    double atMs = 0;
    double cpuMs = 0;  // on a CPU
    double waitMs = 0; // runnable, waiting for a CPU (the machine's load)
    QString state;     // when sampled: R running or runnable, S/D sleeping or blocked
    QStringList stack; // innermost frame first; empty when not sampled

    // What the gap would have been without waiting for a CPU.
    double ownMs() const { return ms - waitMs; }
};

struct GapFigures {
    Gap longest;
    // The longest after taking away each gap's wait for a CPU: less of the machine's load.
    Gap longestOwn;
    // The first gap after start(): the one that holds a call made right after it.
    Gap first;
    double p50Ms = 0;
    double p95Ms = 0;
    int over20 = 0; // gaps longer than 20 ms
};

class GapMeter : public QObject {
public:
    // Call on the main thread. With `stacks`, gaps past `sampleAfterMs` get a stack sample.
    explicit GapMeter(bool stacks, int sampleAfterMs = 15, QObject* parent = nullptr);
    ~GapMeter() override;

    void start();
    GapFigures stop();
    // The state and stack sampled in the gap still open (a call that has just returned), if
    // the watchdog sampled it.
    Gap sampleOfOpenGap();

private:
    struct Sched {
        double cpuMs = 0;
        double waitMs = 0;
    };
    struct Sample {
        std::uint64_t tick = 0;
        QString state;
        QStringList stack;
    };

    void tick();
    Sched readSched() const;
    void watch();

    QTimer timer_;
    QElapsedTimer clock_;
    std::vector<double> gaps_;
    qint64 lastNs_ = 0;
    Sched lastSched_;
    GapFigures figures_;
    int schedFd_ = -1;

    // Shared with the watchdog thread.
    const bool stacks_;
    const int sampleAfterMs_;
    std::atomic<bool> running_{false};
    std::atomic<bool> quit_{false};
    std::atomic<std::int64_t> lastTickSteadyNs_{0};
    std::atomic<std::uint64_t> tickCount_{0};
    std::mutex sampleMutex_;
    Sample sample_;
    std::thread watchdog_;
};

#include "diagnostics/waits.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds pollInterval{100};

// A precise single-shot timer: a coarse one may fire up to 5 % late, which adds up over a run.
QCoro::Task<> sleepFor(std::chrono::nanoseconds duration)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    timer.start(std::chrono::ceil<std::chrono::milliseconds>(duration));
    co_await timer;
}

} // namespace

namespace PlaybackDiagnostics {

QCoro::Task<bool> until(double timeoutSeconds, std::function<bool()> condition)
{
    // A monotonic clock: a wall-clock jump must not stretch or cut a wait.
    const double seconds = timeoutSeconds > 0 ? std::min(timeoutSeconds, 1e6) : 0.0;
    const auto timeout = std::chrono::duration<double>(seconds);
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(timeout);
    while (Clock::now() < deadline) {
        if (condition())
            co_return true;
        co_await sleepFor(pollInterval);
    }
    co_return condition();
}

QCoro::Task<> wait(double seconds)
{
    if (!(seconds > 0))
        co_return;
    const auto ns = static_cast<std::uint64_t>(std::llround(std::min(seconds, 1e6) * 1e9));
    co_await sleepFor(std::chrono::nanoseconds(ns));
}

} // namespace PlaybackDiagnostics

#pragma once

#include <QCoro/QCoroTask>

#include <functional>

// Suspending waits for the diagnostics scripts. They run on the main thread and suspend the
// calling coroutine on a Qt timer: the event loop keeps delivering engine callbacks, the
// store's timer and window events meanwhile. They never block and never run a nested loop.
namespace PlaybackDiagnostics {

// Pass conditions as named lambdas, not inline: GCC 12 destroys a temporary argument of a call
// inside a co_await expression twice, which breaks any capture that owns something.
//
// Polls the condition every 0.1 s until it holds or the timeout has passed; after the
// deadline the condition is evaluated once more and its value is the answer. A timeout of
// zero or less evaluates it exactly once.
QCoro::Task<bool> until(double timeoutSeconds, std::function<bool()> condition);

// Suspends for the given number of seconds.
QCoro::Task<> wait(double seconds);

} // namespace PlaybackDiagnostics

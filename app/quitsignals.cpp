#include "app/quitsignals.h"

#include "core/doorbell.h"

#include <array>
#include <atomic>
#include <cerrno>

#include <signal.h>

namespace {

constexpr std::array<int, 3> quitSignals = {SIGTERM, SIGINT, SIGHUP};

// Read by the handler: only a lock-free load and Doorbell::ring(), both async-signal-safe.
std::atomic<const Doorbell*> activeBell{nullptr};
std::array<struct sigaction, quitSignals.size()> previous;
std::array<bool, quitSignals.size()> replaced{};

extern "C" void ringOnQuitSignal(int)
{
    const int savedErrno = errno; // the thread it interrupted may be reading errno
    if (const Doorbell* bell = activeBell.load())
        bell->ring();
    errno = savedErrno;
}

} // namespace

QuitSignals::QuitSignals(std::function<void()> quit, QObject* parent) : QObject(parent)
{
    Q_ASSERT(!activeBell.load());
    bell_ = new Doorbell(std::move(quit), this);
    activeBell.store(bell_);
    for (std::size_t i = 0; i < quitSignals.size(); ++i) {
        struct sigaction current {};
        if (::sigaction(quitSignals[i], nullptr, &current) != 0 || current.sa_handler == SIG_IGN)
            continue;
        struct sigaction handler {};
        handler.sa_handler = ringOnQuitSignal;
        ::sigemptyset(&handler.sa_mask);
        // SA_RESETHAND: the next signal of the kind gets the default action, ending the
        // program even when the teardown hangs.
        handler.sa_flags = SA_RESTART | SA_RESETHAND;
        if (::sigaction(quitSignals[i], &handler, &previous[i]) == 0) {
            replaced[i] = true;
            handled_.append(quitSignals[i]);
        }
    }
}

QuitSignals::~QuitSignals()
{
    for (std::size_t i = 0; i < quitSignals.size(); ++i) {
        if (replaced[i])
            ::sigaction(quitSignals[i], &previous[i], nullptr);
        replaced[i] = false;
    }
    activeBell.store(nullptr);
}

/*
 * Measures the time between timer ticks on the main thread and has a second thread look at that
 * thread while a gap is still open. tick() closes a gap, keeps it if it is the first or a new
 * longest, and raises tickCount_, which thereby numbers the gap now open. watch() reads that count
 * and the time of the last tick, sends SIGUSR2 when the gap grows too long, and stores the result
 * in sample_ under the gap's number. tick() and sampleOfOpenGap() accept a sample only when its
 * number matches, so a late one is never credited to another gap.
 */
#include "gapmeter.h"

#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The handler's output: one sample at a time (the watchdog waits for it).
void* sampledFrames[64];
std::atomic<int> sampledCount{0};
std::atomic<bool> sampleTaken{false};
pthread_t mainThread;
pid_t mainTid = 0;

// Runs on the main thread inside the signal. The flag is stored last, so once the watchdog sees
// it, the frames and their count are complete.
void takeStack(int)
{
    sampledCount.store(backtrace(sampledFrames, 64));
    sampleTaken.store(true);
}

std::int64_t steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// "lib.so(_ZN3fooEv+0x12) [0x...]" -> "foo()" or "lib.so+0x..." when it has no name.
QString frameName(const char* line)
{
    const QString text = QString::fromLocal8Bit(line);
    const qsizetype open = text.indexOf(QLatin1Char('('));
    const qsizetype plus = text.indexOf(QLatin1Char('+'), open);
    const QString binary = QFileInfo(text.left(open)).fileName();
    // Nothing between "(" and "+" means no symbol: "/usr/lib/lib.so(+0x12) [0x...]" becomes
    // "lib.so(+0x12) [0x...]".
    if (open < 0 || plus <= open + 1)
        return binary + text.mid(open < 0 ? 0 : open);
    const QByteArray mangled = text.mid(open + 1, plus - open - 1).toLatin1();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled.constData(), nullptr, nullptr, &status);
    // Plain C names such as poll are not mangled; demangling fails and the name is used as it
    // stands.
    QString name = status == 0 && demangled ? QString::fromLatin1(demangled)
                                            : QString::fromLatin1(mangled);
    std::free(demangled);
    if (name.size() > 160)
        name = name.left(157) + QStringLiteral("...");
    return name + QStringLiteral(" [") + binary + QLatin1Char(']');
}

} // namespace

GapMeter::GapMeter(bool stacks, int sampleAfterMs, QObject* parent)
    : QObject(parent), stacks_(stacks), sampleAfterMs_(sampleAfterMs)
{
    // Both ids are needed, and before the watchdog starts: pthread_kill takes the pthread_t, the
    // paths under /proc the kernel's thread id.
    mainThread = pthread_self();
    mainTid = static_cast<pid_t>(syscall(SYS_gettid));
    schedFd_ = ::open(QStringLiteral("/proc/self/task/%1/schedstat").arg(mainTid).toLatin1(),
                      O_RDONLY | O_CLOEXEC);
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1);
    connect(&timer_, &QTimer::timeout, this, &GapMeter::tick);
    if (stacks_) {
        // The first backtrace loads the unwinder: never inside the signal handler.
        void* warm[4];
        backtrace(warm, 4);
        struct sigaction action {};
        action.sa_handler = takeStack;
        // Lets the kernel restart those interrupted calls that it can, so that sampling disturbs
        // the main thread less.
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(SIGUSR2, &action, nullptr);
        watchdog_ = std::thread([this] { watch(); });
    }
}

GapMeter::~GapMeter()
{
    // The watchdog uses this object's members, so it must have ended before they are destroyed.
    quit_ = true;
    if (watchdog_.joinable())
        watchdog_.join();
    if (schedFd_ >= 0)
        ::close(schedFd_);
}

GapMeter::Sched GapMeter::readSched() const
{
    // "cpu-ns runqueue-wait-ns timeslices"
    char buffer[128];
    if (schedFd_ < 0)
        return {};
    // Reading at offset 0 gets fresh figures from the same open descriptor, which spares an open
    // and close at every tick.
    const ssize_t n = ::pread(schedFd_, buffer, sizeof buffer - 1, 0);
    if (n <= 0)
        return {};
    buffer[n] = 0;
    unsigned long long cpu = 0, wait = 0;
    if (std::sscanf(buffer, "%llu %llu", &cpu, &wait) != 2)
        return {};
    return {cpu / 1e6, wait / 1e6};
}

void GapMeter::start()
{
    gaps_.clear();
    // Room for 65536 gaps, so that the vector seldom has to grow, and copy itself, while gaps are
    // being measured.
    gaps_.reserve(65536);
    figures_ = {};
    {
        std::lock_guard lock(sampleMutex_);
        sample_ = {};
        // No gap has this number. The default 0 would match the first gap and give it an empty
        // sample as its own.
        sample_.tick = ~std::uint64_t(0);
    }
    tickCount_ = 0;
    lastSched_ = readSched();
    clock_.start();
    lastNs_ = 0;
    lastTickSteadyNs_ = steadyNs();
    running_ = true;
    timer_.start();
}

void GapMeter::tick()
{
    if (!running_)
        return;
    const qint64 now = clock_.nsecsElapsed();
    const Sched sched = readSched();
    Gap gap;
    gap.ms = (now - lastNs_) / 1e6;
    gap.atMs = lastNs_ / 1e6;
    gap.cpuMs = sched.cpuMs - lastSched_.cpuMs;
    // The clock and schedstat are read at slightly different moments, so the wait can come out
    // longer than the gap. The clamp keeps ownMs() from going below zero.
    gap.waitMs = std::clamp(sched.waitMs - lastSched_.waitMs, 0.0, gap.ms);
    gaps_.push_back(gap.ms);
    if (gap.ms > 20)
        ++figures_.over20;
    const bool first = tickCount_ == 0;
    const bool longest = gap.ms > figures_.longest.ms;
    const bool longestOwn = gap.ownMs() > figures_.longestOwn.ownMs();
    // The lock is taken only for a gap that will be kept; the many ordinary ticks do without it.
    if (first || longest || longestOwn) {
        std::lock_guard lock(sampleMutex_);
        if (sample_.tick == tickCount_.load()) {
            gap.state = sample_.state;
            gap.stack = sample_.stack;
        }
    }
    if (first)
        figures_.first = gap;
    if (longest)
        figures_.longest = gap;
    if (longestOwn)
        figures_.longestOwn = gap;
    lastNs_ = now;
    lastSched_ = sched;
    ++tickCount_;
    lastTickSteadyNs_ = steadyNs();
}

GapFigures GapMeter::stop()
{
    // Closes the gap still open, so a block just before stop() counts too. It must come before
    // running_ is cleared, or tick() would return at once.
    tick();
    timer_.stop();
    running_ = false;
    std::vector<double> sorted = gaps_;
    std::sort(sorted.begin(), sorted.end());
    if (!sorted.empty()) {
        // With 200 gaps these are sorted[100] and sorted[190]; with a single gap both are
        // sorted[0].
        figures_.p50Ms = sorted[sorted.size() / 2];
        figures_.p95Ms = sorted[std::min(sorted.size() - 1, sorted.size() * 95 / 100)];
    }
    return figures_;
}

// Call it on the main thread before the event loop turns again, since the next tick moves the
// count on. Only state and stack are filled; the times stay 0.
Gap GapMeter::sampleOfOpenGap()
{
    Gap gap;
    std::lock_guard lock(sampleMutex_);
    if (sample_.tick == tickCount_.load()) {
        gap.state = sample_.state;
        gap.stack = sample_.stack;
    }
    return gap;
}

void GapMeter::watch()
{
    // Above the busy machine's ordinary threads where that is allowed, so that its samples come
    // when a gap passes the threshold and not when the scheduler gets round to it.
    sched_param priority{};
    priority.sched_priority = 1;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority);
    // Remembers the gap last sampled, so that each gets one sample at most, however long it lasts.
    std::uint64_t sampledTick = ~std::uint64_t(0);
    while (!quit_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (!running_)
            continue;
        const std::uint64_t tick = tickCount_;
        const std::int64_t since = steadyNs() - lastTickSteadyNs_;
        // The last test drops the case where a tick came between the two reads above, as `since`
        // may then belong to another gap.
        if (since < sampleAfterMs_ * 1000000LL || tick == sampledTick || tick != tickCount_)
            continue;
        sampledTick = tick;
        // The state letter of /proc/.../stat: R running or waiting for a CPU, S sleeping
        // (waiting on a lock, a join, a condition), D in the kernel.
        QString state;
        char buffer[512];
        const int fd = ::open(QStringLiteral("/proc/self/task/%1/stat").arg(mainTid).toLatin1(),
                              O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
            ::close(fd);
            if (n > 0) {
                buffer[n] = 0;
                // The name in parentheses may itself hold spaces and parentheses, so the last ")"
                // counts: in "12 (a (b)) S 1" end[2] is S.
                if (const char* end = std::strrchr(buffer, ')'); end && end[1] && end[2])
                    state = QString(QLatin1Char(end[2]));
            }
        }
        sampleTaken = false;
        pthread_kill(mainThread, SIGUSR2);
        // A thread blocked in the kernel may not take the signal. After 200 ms the sample is kept
        // with its state and an empty stack.
        const std::int64_t deadline = steadyNs() + 200000000LL;
        while (!sampleTaken && steadyNs() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        QStringList stack;
        if (sampleTaken) {
            const int count = sampledCount;
            // Turning addresses into names allocates memory, so it is done here and not in the
            // signal handler.
            char** lines = backtrace_symbols(sampledFrames, count);
            // Frame 0 is the handler, frame 1 the kernel's signal return.
            for (int i = 2; lines && i < count; ++i)
                stack << frameName(lines[i]);
            std::free(lines);
        }
        // Locked only for the store, so the main thread never waits for the reading and naming
        // above.
        std::lock_guard lock(sampleMutex_);
        sample_ = {tick, state, stack};
    }
}

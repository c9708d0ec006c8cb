// What a long playlist costs the main window: adding 10,000 files, one store notification
// while media plays, and the CPU that playback takes with 10,000 entries listed against one.
// Run inside the rig; prints figures and judges them against the goals, but never fails.

#include "core/playerstore.h"
#include "ui/commands.h"
#include "ui/contentview.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMainWindow>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int bigList = 10000;

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double processCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

void runEventLoop(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool waitFor(const std::function<bool()>& condition, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > ms)
            return false;
        runEventLoop(10);
    }
    return true;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The main window's content on its own store, shown at the program's default size.
struct Window {
    Window()
    {
        window.setCentralWidget(new ContentView(store, *new Commands(store, window), &window));
        window.resize(1100, 680);
        window.show();
        waitFor([&] { return window.isVisible(); }, 5000);
        runEventLoop(300);
    }
    ~Window() { store.shutDown(); }

    PlayerStore store{false};
    QMainWindow window;
};

// `count` files: the 10-second clip first, then empty files of mixed types after it.
QList<QUrl> makeFiles(const QTemporaryDir& dir, int count, const QString& prefix)
{
    static const char* const types[] = {"mp3", "flac", "mp4", "mkv",  "webm",
                                        "ogg", "wav",  "m4a", "opus", "mov"};
    QList<QUrl> urls;
    const QString clip = dir.filePath(prefix + QStringLiteral("-clip.mp4"));
    QFile::copy(QDir(QStringLiteral(QUIVERA_TEST_MEDIA_DIR)).filePath(QStringLiteral("seek.mp4")),
                clip);
    urls << QUrl::fromLocalFile(clip);
    for (int i = 1; i < count; ++i) {
        const QString path = dir.filePath(QStringLiteral("%1 pista %2.%3")
                                              .arg(prefix)
                                              .arg(i, 5, 10, QLatin1Char('0'))
                                              .arg(QLatin1String(types[i % 10])));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        urls << QUrl::fromLocalFile(path);
    }
    return urls;
}

double benchAdd(const QList<QUrl>& urls)
{
    std::vector<double> wall, cpu;
    for (int round = 0; round < 5; ++round) {
        Window w;
        QElapsedTimer timer;
        const double cpuBefore = threadCpuMs();
        timer.start();
        w.store.add(urls, false);
        QCoreApplication::processEvents(); // layout and repaint of the grown list
        wall.push_back(timer.nsecsElapsed() / 1e6);
        cpu.push_back(threadCpuMs() - cpuBefore);
    }
    std::printf("add %lld files, including the window's update: median %.1f ms wall, %.1f ms "
                "main-thread CPU (rounds: %.1f, %.1f, %.1f, %.1f, %.1f ms) — goal < 300 ms: %s\n",
                static_cast<long long>(urls.size()), median(wall), median(cpu), wall[0], wall[1],
                wall[2], wall[3], wall[4], median(wall) < 300 ? "met" : "MISSED");
    return median(wall);
}

struct NotificationCost {
    double refreshMs = 0;      // one refresh: every tracked field written once
    double notificationMs = 0; // per written field
    double playlistWriteMs = 0;
    double selectionWriteMs = 0;
    double refreshPaintedMs = 0; // one refresh with the repaint it causes
};

// The window's reaction to store notifications while the clip plays, repaints included.
NotificationCost benchNotifications(const QList<QUrl>& urls)
{
    Window w;
    w.store.add(urls, false);
    QCoreApplication::processEvents();
    w.store.play(w.store.playlist().items.first().id);
    waitFor([&] { return w.store.isPlaying() && w.store.elapsed() > 0.5; }, 20000);

    // Count the notifications a refresh makes.
    int notifications = 0;
    QObject counter;
    for (auto signal : {&PlayerStore::isPlayingChanged, &PlayerStore::isLoadingChanged,
                        &PlayerStore::elapsedChanged, &PlayerStore::durationChanged,
                        &PlayerStore::isSeekableChanged, &PlayerStore::hasVideoChanged,
                        &PlayerStore::statusChanged, &PlayerStore::playlistChanged,
                        &PlayerStore::selectionChanged, &PlayerStore::errorChanged})
        QObject::connect(&w.store, signal, &counter, [&] { ++notifications; });
    w.store.refresh();
    const int perRefresh = notifications;
    QObject::disconnect(&w.store, nullptr, &counter, nullptr); // not part of the cost

    constexpr int rounds = 300;
    NotificationCost cost;
    double before = threadCpuMs();
    for (int i = 0; i < rounds; ++i) {
        w.store.refresh();
        QCoreApplication::processEvents();
    }
    cost.refreshMs = (threadCpuMs() - before) / rounds;
    cost.notificationMs = cost.refreshMs / std::max(perRefresh, 1);

    // A playlist write that changes nothing (the store notifies every write).
    before = threadCpuMs();
    for (int i = 0; i < rounds; ++i) {
        emit w.store.playlistChanged();
        QCoreApplication::processEvents();
    }
    cost.playlistWriteMs = (threadCpuMs() - before) / rounds;

    before = threadCpuMs();
    const QUuid selected = w.store.selection();
    for (int i = 0; i < rounds; ++i) {
        w.store.setSelection(selected);
        QCoreApplication::processEvents();
    }
    cost.selectionWriteMs = (threadCpuMs() - before) / rounds;

    // Repaints wait for the window's update request, which a bare processEvents does not
    // deliver: give each refresh a pass of the event loop, and take away the same loop
    // without the extra refresh (the store's own ticks and idle wake-ups).
    constexpr int paintedRounds = 100;
    before = threadCpuMs();
    for (int i = 0; i < paintedRounds; ++i) {
        w.store.refresh();
        runEventLoop(25);
    }
    const double withRefresh = threadCpuMs() - before;
    before = threadCpuMs();
    for (int i = 0; i < paintedRounds; ++i)
        runEventLoop(25);
    const double baseline = threadCpuMs() - before;
    cost.refreshPaintedMs = (withRefresh - baseline) / paintedRounds;
    std::printf("  (list of %d: a refresh writes %d fields)\n", int(urls.size()), perRefresh);
    return cost;
}

struct PlaybackCpu {
    double processMs = 0;
    double mainThreadMs = 0;
    double seconds = 0;
};

// CPU while the clip plays for a few seconds with `urls` listed.
PlaybackCpu benchPlayback(const QList<QUrl>& urls)
{
    Window w;
    w.store.add(urls, false);
    QCoreApplication::processEvents();
    w.store.play(w.store.playlist().items.first().id);
    waitFor([&] { return w.store.isPlaying() && w.store.elapsed() > 1.0; }, 20000);
    const double process = processCpuMs();
    const double main = threadCpuMs();
    QElapsedTimer timer;
    timer.start();
    runEventLoop(5000);
    PlaybackCpu cpu;
    cpu.seconds = timer.elapsed() / 1000.0;
    cpu.processMs = processCpuMs() - process;
    cpu.mainThreadMs = threadCpuMs() - main;
    return cpu;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());

    QTemporaryDir dir;
    const QList<QUrl> many = makeFiles(dir, bigList, QStringLiteral("a"));
    const QList<QUrl> one = many.mid(0, 1);

    std::printf("Playlist benchmark (main window content, 1100x680)\n\n");
    const double addMs = benchAdd(many);

    std::printf("\nStore notifications while the clip plays (main-thread CPU, mean of 300; the "
                "repaint row of 100):\n");
    const NotificationCost small = benchNotifications(one);
    const NotificationCost large = benchNotifications(many);
    std::printf("  %-34s %10s %12s\n", "", "1 entry", "10,000");
    std::printf("  %-34s %8.3f ms %9.3f ms\n", "refresh (every tracked field)", small.refreshMs,
                large.refreshMs);
    std::printf("  %-34s %8.3f ms %9.3f ms\n", "per notification", small.notificationMs,
                large.notificationMs);
    std::printf("  %-34s %8.3f ms %9.3f ms\n", "refresh with its repaint", small.refreshPaintedMs,
                large.refreshPaintedMs);
    std::printf("  %-34s %8.3f ms %9.3f ms\n", "playlist write, same value", small.playlistWriteMs,
                large.playlistWriteMs);
    std::printf("  %-34s %8.3f ms %9.3f ms\n", "selection write, same value",
                small.selectionWriteMs, large.selectionWriteMs);
    const double worst = std::max({large.notificationMs, large.playlistWriteMs,
                                   large.selectionWriteMs, large.refreshPaintedMs});
    std::printf("  goal < 1 ms per notification with 10,000 entries: %s\n",
                worst < 1 ? "met" : "MISSED");

    std::printf("\nCPU while the 10-second clip plays, 5 s window after the first second:\n");
    std::vector<double> smallCpu, largeCpu, smallMain, largeMain;
    for (int round = 0; round < 3; ++round) {
        const PlaybackCpu a = benchPlayback(one);
        const PlaybackCpu b = benchPlayback(many);
        smallCpu.push_back(a.processMs / a.seconds / 10); // percent of one core
        largeCpu.push_back(b.processMs / b.seconds / 10);
        smallMain.push_back(a.mainThreadMs / a.seconds / 10);
        largeMain.push_back(b.mainThreadMs / b.seconds / 10);
        std::printf("  round %d: process %.1f%% vs %.1f%%, main thread %.2f%% vs %.2f%% "
                    "(1 entry vs 10,000)\n",
                    round + 1, smallCpu.back(), largeCpu.back(), smallMain.back(),
                    largeMain.back());
    }
    std::printf("  median: process %.1f%% vs %.1f%% of a core, main thread %.2f%% vs %.2f%%\n",
                median(smallCpu), median(largeCpu), median(smallMain), median(largeMain));
    // Five refreshes a second: the main thread's whole share per refresh.
    std::printf("  main-thread CPU per 0.2 s refresh while playing: %.2f ms vs %.2f ms\n",
                median(smallMain) * 10 / 5, median(largeMain) * 10 / 5);

    // For bench/run.py.
    std::printf("\nresult add_10000_files_ms %.3f\n", addMs);
    std::printf("result refresh_with_repaint_ms %.4f\n", large.refreshPaintedMs);
    return 0;
}

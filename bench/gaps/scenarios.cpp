/*
 * Drives the program through each situation and prints what the gap meter saw. A scenario brings
 * the player to a known state, starts the meter just before the call under test, turns the event
 * loop while the effects play out, and stops the meter; the run's line is printed and kept for the
 * closing summary. Waiting is done in nested event loops on the main thread, so the program goes
 * on working and the meter's timer goes on ticking. The quit scenario is split over two processes:
 * quitChild measures up to the return of its event loop, and quitWhileDraining adds the time to
 * the process's exit.
 */
#include "scenarios.h"

#include "childprocess.h"
#include "gapreport.h"

#include "app/quiveraapp.h"
#include "core/playerstore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMainWindow>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// The window in which the files are listed, the call is made and its effects are watched.
constexpr int watchAfterCallMs = 2000;
// The switching: a switch every `everyMs`, `switches` of them.
constexpr int switches = 100;
// Also sets the length of the long reference, through (switches + 1) * everyMs.
constexpr int everyMs = 500;
// Which part of the end the calls aim at: the last 0.5 s (the engine's time is read every 5 ms).
constexpr double seekBeforeEndS = 1.5;
// A little over half a second, to leave room for the polling. In a clip of 6000 ms the seek goes
// to 4500 and the wait ends once the engine's time reaches 5450.
constexpr qint64 callBeforeEndMs = 550;

// Turns the event loop for about `ms`. Zero or less, as when a switch is already overdue, still
// gives the loop a short turn. The precise timer avoids the 5 % tolerance of Qt's default one.
void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(std::max(ms, 0), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// The condition is tested before the time, so one that already holds returns without turning the
// loop, and one that came true during the last wait still counts after `ms` has passed.
bool waitFor(const std::function<bool()>& condition, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > ms)
            return false;
        runFor(5);
    }
    return true;
}

// Keeps one decimal: 12.345 becomes 12.3. Also used for seconds.
double roundedMs(double ms)
{
    return std::round(ms * 10) / 10;
}

QList<QUrl> urls(const QStringList& files)
{
    QList<QUrl> result;
    for (const QString& file : files)
        result << QUrl::fromLocalFile(file);
    return result;
}

// Empties the list (which stops), lists `files` and plays the first; true once it plays.
bool playFresh(PlayerStore& store, const QList<QUrl>& files)
{
    store.clear();
    // Lets the stop be worked off in the event loop before new files are listed.
    runFor(300);
    store.add(files, false);
    store.play(store.playlist().items.first().id);
    // A known length and a seekable file are conditions too, since reachLastHalfSecond computes
    // its seek from the duration.
    return waitFor([&] { return store.isPlaying() && store.duration() > 0 && store.isSeekable(); },
                   30000);
}

// Seeks to 1.5 s before the end and waits until about 0.5 s are left: answers the time left
// (ms) as the engine tells it, or -1 when the end came first.
qint64 reachLastHalfSecond(PlayerStore& store)
{
    // When the first file ends the list may move on to the second; a changed ID shows that the
    // engine's time no longer belongs to the file being watched.
    const QUuid current = store.playlist().currentID;
    const qint64 lengthMs = qint64(store.duration() * 1000);
    const engine::Player& player = store.enginePlayer();
    store.seek(store.duration() - seekBeforeEndS);
    auto ended = [&] {
        return player.state() == engine::PlayerState::Ended ||
               store.playlist().currentID != current;
    };
    // The end also finishes the wait, which would otherwise last the full 20 s; that is why
    // ended() is asked again below.
    const bool reached =
        waitFor([&] { return player.timeMs() >= lengthMs - callBeforeEndMs || ended(); }, 20000);
    if (!reached || ended() || !player.isPlaying())
        return -1;
    // Read afresh, so it can be less than 550: at 5460 of 6000 ms the answer is 540.
    return lengthMs - player.timeMs();
}

// Plays `files` and brings the first to its last half second, up to three attempts (on a
// loaded machine the end may come before the bench sees it coming).
QJsonObject prepareLastHalfSecond(PlayerStore& store, const QList<QUrl>& files)
{
    qint64 left = -1;
    int attempts = 0;
    // Each attempt starts over with an emptied list. After three misses left_ms stays -1 and the
    // run is marked late, but the caller still makes its call and measures it.
    while (left < 0 && attempts < 3) {
        ++attempts;
        if (playFresh(store, files))
            left = reachLastHalfSecond(store);
    }
    QJsonObject facts{{QStringLiteral("left_ms"), left}, {QStringLiteral("attempts"), attempts}};
    if (left < 0)
        facts.insert(QStringLiteral("late"), true);
    return facts;
}

// Run 0 of a scenario is a warm-up that is not reported: the first use of a code path in a
// process pays for lazy symbol binding, font shaping caches and the like, once per session.
void report(QList<QJsonObject>& runs, int run, const QJsonObject& line)
{
    if (run == 0)
        return;
    printLine(line);
    runs << line;
}

} // namespace

bool waitForMainView(QuiveraApp& app)
{
    return waitFor(
        [&] {
            // The window pointer is tested before it is used, as this is polled while the program
            // is still starting.
            return app.delegate().mainViewReady() && app.mainWindow() &&
                   app.mainWindow()->isVisible();
        },
        30000);
}

namespace {

void playWithoutCommands(GapBench& bench, const QString& scenario, int runs, int watchMs)
{
    PlayerStore& store = bench.app.store();
    QList<QJsonObject> lines;
    // Counts from 0 to `runs` inclusive: one warm-up plus `runs` reported runs.
    for (int run = 0; run <= runs; ++run) {
        playFresh(store, urls({bench.media.video, bench.media.mp3}));
        // Keeps the start of playback out of the figures.
        runFor(500);
        bench.meter.start();
        // The warm-up run only settles the process.
        runFor(run == 0 ? watchAfterCallMs : watchMs);
        report(lines, run, runLine(scenario, run, bench.meter.stop()));
    }
    store.clear();
    printLine(summaryLine(scenario, lines));
}

} // namespace

void playingReference(GapBench& bench)
{
    playWithoutCommands(bench, QStringLiteral("reference"), bench.runs, watchAfterCallMs);
}

void playingReferenceAsLongAsSwitching(GapBench& bench)
{
    // 101 * 500 = 50,500 ms: the last switch is due at 50,000 ms and is watched for another 500.
    playWithoutCommands(bench, QStringLiteral("reference-switch"), bench.switchRuns,
                        (switches + 1) * everyMs);
}

void nearEnd(GapBench& bench, const QString& scenario, const QString& file, const QString& second,
             bool callNext)
{
    PlayerStore& store = bench.app.store();
    QList<QJsonObject> runs;
    for (int run = 0; run <= bench.runs; ++run) {
        QJsonObject facts = prepareLastHalfSecond(store, urls({file, second}));
        QElapsedTimer call;
        // Started after the seek and the waiting, and right before the call, so that the call
        // falls into the meter's first gap.
        bench.meter.start();
        call.start();
        if (callNext)
            store.next();
        else
            store.stop();
        // Only the time the call itself held the main thread. Work it leaves for later shows in
        // the gaps of the next two seconds.
        facts.insert(QStringLiteral("call_ms"), roundedMs(call.nsecsElapsed() / 1e6));
        runFor(watchAfterCallMs);
        report(runs, run, runLine(scenario, run, bench.meter.stop(), facts));
    }
    store.clear();
    printLine(summaryLine(scenario, runs, {QStringLiteral("call_ms")}));
}

void switching(GapBench& bench)
{
    PlayerStore& store = bench.app.store();
    QList<QJsonObject> runs;
    for (int run = 0; run <= bench.switchRuns; ++run) {
        playFresh(store, bench.media.switching());
        runFor(1000);
        double longestCall = 0;
        Gap longestCallSample;
        QElapsedTimer clock;
        bench.meter.start();
        clock.start();
        // The warm-up needs only a few.
        for (int i = 0; i < (run == 0 ? 10 : switches); ++i) {
            // Each switch has its due time on one clock, so delays do not add up. If the third,
            // due at 1500 ms, returns at 1540, the wait for the fourth is 460 ms.
            runFor(int((i + 1) * everyMs - clock.elapsed()));
            QElapsedTimer call;
            call.start();
            // At the end of the list there is no next entry, so the round begins again with the
            // first.
            if (store.playlist().nextID().isNull())
                store.play(store.playlist().items.first().id);
            else
                store.next();
            if (const double ms = call.nsecsElapsed() / 1e6; ms > longestCall) {
                longestCall = ms;
                // Has to be asked before the event loop turns again: the next tick would close the
                // gap that holds this call.
                longestCallSample = bench.meter.sampleOfOpenGap();
            }
        }
        runFor(everyMs);
        const GapFigures figures = bench.meter.stop();
        QJsonObject facts{{QStringLiteral("longest_call_ms"), roundedMs(longestCall)},
                          {QStringLiteral("seconds"), roundedMs(clock.elapsed() / 1e3)}};
        // Without a stack the watchdog took no sample during the longest call, and the two fields
        // are left out.
        if (!longestCallSample.stack.isEmpty()) {
            facts.insert(QStringLiteral("longest_call_state"), longestCallSample.state);
            facts.insert(QStringLiteral("longest_call_stack"),
                         QJsonArray::fromStringList(longestCallSample.stack));
        }
        report(runs, run, runLine(QStringLiteral("switch"), run, figures, facts));
    }
    store.clear();
    printLine(summaryLine(QStringLiteral("switch"), runs, {QStringLiteral("longest_call_ms")}));
}

void quitWhileDraining(GapBench& bench)
{
    bench.app.store().clear();
    QList<QJsonObject> runs;
    double slowestExit = 0;
    // No warm-up run here: each run is a fresh process and pays its first-use costs itself.
    for (int run = 1; run <= bench.runs; ++run) {
        // The child gets the folder that holds the MP3, and so finds the clips already made there.
        QStringList argv{bench.self, QStringLiteral("--quit-child"), QStringLiteral("--media"),
                         QFileInfo(bench.media.mp3).absolutePath()};
        if (!bench.stacks)
            argv << QStringLiteral("--no-stacks");
        ChildProcess child;
        // The child goes on the outer bus because this program already holds the primary role on
        // our own.
        child.start(argv, {{"DBUS_SESSION_BUS_ADDRESS", bench.outerBus.toStdString()},
                           {"XDG_CONFIG_HOME", bench.configFolder.toStdString()}});
        // The output and exit code are valid only once the child has finished, so after a kill it
        // is waited for again.
        if (!waitFor([&] { return child.finished(); }, 180000)) {
            child.kill();
            waitFor([&] { return child.finished(); }, 10000);
        }
        QJsonObject line;
        // Other text on standard output is skipped; if several lines start with a brace, the last
        // one counts.
        for (const QByteArray& text : child.standardOutput().split('\n'))
            if (text.startsWith('{'))
                line = QJsonDocument::fromJson(text).object();
        // Replaces the 0 that quitChild wrote as its run number.
        line.insert(QStringLiteral("run"), run);
        line.insert(QStringLiteral("exit_code"), child.exitCode());
        // Missing text converts to 0, which marks a child that ended without reporting its
        // request.
        const qint64 requestNs = line.value(QStringLiteral("request_ns")).toString().toLongLong();
        if (requestNs > 0) {
            // The two times come from different processes and can be subtracted because
            // monotonicNs is one clock for the whole machine.
            const double toExit = (child.exitedAtNs() - requestNs) / 1e6;
            line.insert(QStringLiteral("quit_to_exit_ms"), roundedMs(toExit));
            slowestExit = std::max(slowestExit, toExit);
        } else {
            // The line may be empty here, so it gets its scenario name and the last 400 bytes of
            // the child's errors.
            line.insert(QStringLiteral("scenario"), QStringLiteral("quit"));
            line.insert(QStringLiteral("error"),
                        QString::fromLocal8Bit(child.standardError().right(400)));
        }
        printLine(line);
        runs << line;
    }
    QJsonObject summary = summaryLine(QStringLiteral("quit"), runs,
                                      {QStringLiteral("quit_to_exit_ms"),
                                       QStringLiteral("loop_return_ms")});
    summary.insert(QStringLiteral("longest_quit_to_exit_ms"), roundedMs(slowestExit));
    printLine(summary);
}

int quitChild(const GapMedia& media, bool stacks)
{
    QuiveraApp app({QStringLiteral("quivera")});
    app.claimSessionBus();
    app.start(QList<QUrl>{});
    // Differs from the 1 that main answers when the clips are missing.
    if (!waitForMainView(app))
        return 3;
    PlayerStore& store = app.store();
    QJsonObject facts = prepareLastHalfSecond(store, urls({media.mp3, media.mp3Second}));
    GapMeter meter(stacks);
    qint64 requestNs = 0;
    // Delays the request until exec() below is running, as that is the loop it has to end. The
    // lambda writes to locals of this function, which are still alive while exec() runs.
    QTimer::singleShot(0, &app, [&] {
        // What the Quit command and the window's close button do.
        requestNs = monotonicNs();
        meter.start();
        QElapsedTimer call;
        call.start();
        QuiveraApp::quitApplication();
        facts.insert(QStringLiteral("call_ms"), roundedMs(call.nsecsElapsed() / 1e6));
    });
    QApplication::exec();
    const qint64 returnedNs = monotonicNs();
    const GapFigures figures = meter.stop();
    // Sent as text because JSON numbers are doubles here, exact only up to 2^53; in nanoseconds
    // that is about 104 days of uptime.
    facts.insert(QStringLiteral("request_ns"), QString::number(requestNs));
    facts.insert(QStringLiteral("loop_return_ms"), roundedMs((returnedNs - requestNs) / 1e6));
    printLine(runLine(QStringLiteral("quit"), 0, figures, facts));
    // The rest of the way out (the program's teardown, the engine's) is the parent's to time.
    return 0;
}

void handOver(GapBench& bench)
{
    PlayerStore& store = bench.app.store();
    QStringList argv{QStringLiteral(QUIVERA_BINARY)};
    for (const QUrl& url : bench.media.handOver)
        argv << url.toLocalFile();
    QList<QJsonObject> runs;
    for (int run = 0; run <= bench.runs; ++run) {
        playFresh(store, urls({bench.media.video, bench.media.mp3, bench.media.flac}));
        waitFor([&] { return store.elapsed() >= 1.0; }, 20000);
        // Three files are listed at this point, so the hand-over counts as complete at 103.
        const qsizetype before = store.playlist().items.size();
        QElapsedTimer clock;
        qint64 listedNs = -1;
        const QMetaObject::Connection listed =
            QObject::connect(&store, &PlayerStore::playlistChanged, &store, [&] {
                // Keeps the first moment the count is reached; later changes of the list do not
                // move it.
                if (listedNs < 0 && store.playlist().items.size() >= before + 100)
                    listedNs = clock.nsecsElapsed();
            });
        ChildProcess second;
        const qint64 startNs = monotonicNs();
        bench.meter.start();
        clock.start();
        // Given the bus that main set up, where the second program finds this one and passes its
        // files on.
        second.start(argv, {{"DBUS_SESSION_BUS_ADDRESS",
                             qgetenv("DBUS_SESSION_BUS_ADDRESS").toStdString()},
                            {"XDG_CONFIG_HOME", bench.configFolder.toStdString()}});
        waitFor([&] { return listedNs >= 0; }, 60000);
        // One more second, so that the work that follows the listing is in the figures too.
        runFor(1000);
        const GapFigures figures = bench.meter.stop();
        // The lambda refers to locals of this run, so it must be gone before the run ends.
        QObject::disconnect(listed);
        // The meter is already stopped, so waiting for the second program to exit adds nothing to
        // the gaps.
        if (!waitFor([&] { return second.finished(); }, 60000)) {
            second.kill();
            waitFor([&] { return second.finished(); }, 10000);
        }
        // listed_ms is -1 when the files did not arrive within 60 s. second_ms covers the second
        // program's whole life, from just before its start to its exit.
        QJsonObject facts{
            {QStringLiteral("listed_ms"), listedNs < 0 ? -1 : roundedMs(listedNs / 1e6)},
            {QStringLiteral("second_exit_code"), second.exitCode()},
            {QStringLiteral("second_ms"), roundedMs((second.exitedAtNs() - startNs) / 1e6)},
        };
        if (second.exitCode() != 0 || listedNs < 0)
            facts.insert(QStringLiteral("error"),
                         QString::fromLocal8Bit(second.standardError().right(400)));
        report(runs, run, runLine(QStringLiteral("handover"), run, figures, facts));
    }
    store.clear();
    printLine(summaryLine(QStringLiteral("handover"), runs,
                          {QStringLiteral("listed_ms"), QStringLiteral("second_ms")}));
}

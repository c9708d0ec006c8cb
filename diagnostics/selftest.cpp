#include "diagnostics/selftest.h"

#include "core/enginelibrary.h"
#include "core/localpath.h"
#include "core/playerstore.h"
#include "diagnostics/diagnosticsoptions.h"
#include "diagnostics/report.h"
#include "diagnostics/samples.h"
#include "diagnostics/waits.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <cstdlib>

namespace PlaybackDiagnostics {

namespace {

const QString mainWindowTitle = QStringLiteral("Quivera");

bool coversScreen(const QWindow* window)
{
    const QScreen* screen = window->screen();
    return screen && window->geometry().contains(screen->geometry());
}

// The identifier of the playlist entry at that place; null when the playlist is shorter.
QUuid entryAt(const PlayerStore& store, qsizetype index)
{
    const auto& items = store.playlist().items;
    return index < items.size() ? items.at(index).id : QUuid();
}

// Every byte of a name that is no UTF-8 kept, as %XX (the snapshot's name comes from it too).
QString fileNameOf(const QUrl& url)
{
    return LocalPath::reportName(url);
}

} // namespace

QWidget* findMainWindow()
{
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (window->windowTitle() == mainWindowTitle)
            return window;
    }
    return nullptr;
}

bool isFullScreenAsReported(const QWidget* window)
{
    const QWindow* handle = window ? window->windowHandle() : nullptr;
    return handle && handle->windowStates().testFlag(Qt::WindowFullScreen) && coversScreen(handle);
}

bool isWindowedAsReported(const QWidget* window)
{
    const QWindow* handle = window ? window->windowHandle() : nullptr;
    return handle && !handle->windowStates().testFlag(Qt::WindowFullScreen) &&
           !coversScreen(handle);
}

void toggleFullScreen(QWidget* window)
{
    window->setWindowState(window->windowState() ^ Qt::WindowFullScreen);
}

QCoro::Task<> run(PlayerStore& store, QString samples, QString output)
{
    const SelfTestOptions options{windowTestsRequested(QCoreApplication::arguments())};
    co_await run(store, std::move(samples), std::move(output), options);
}

QCoro::Task<> run(PlayerStore& store, QString samples, QString output, SelfTestOptions options)
{
    const engine::Player& player = store.enginePlayer();
    // Conditions are named, never written inline in a co_await: GCC 12 destroys a temporary
    // argument of a call inside co_await twice (a capture that owns anything then breaks).
    const auto playing = [&player] { return player.isPlaying(); };
    const auto playingAndSeekable = [&player] { return player.isPlaying() && player.isSeekable(); };
    const auto paused = [&player] { return player.state() == engine::PlayerState::Paused; };
    const auto engineCaughtUp = [&player] {
        return player.waitForCommands(std::chrono::milliseconds(0));
    };
    const auto pastSeekTarget = [&player] { return player.timeMs() >= 2600; };
    const auto volumeApplied = [&player] { return player.audioVolume() == 37; };
    const auto muteApplied = [&player] { return player.isAudioMuted() == true; };
    const auto unmuteApplied = [&player] { return player.isAudioMuted() == false; };
    const auto playingWithDuration = [&] { return player.isPlaying() && store.duration() > 0; };
    const auto errorShown = [&store] { return store.error().has_value(); };

    // 1. Start marker.
    DiagnosticsReport::writeTrace(output);

    // 2. Samples, and silence for the rest of the run.
    const QList<QUrl> sampleList = discoverSamples(samples);
    store.setVolume(0);
    co_await wait(1);

    // 3. Every sample on its own.
    QJsonArray formats;
    for (const QUrl& sample : sampleList) {
        store.clear();
        store.add({sample}, true);
        const bool started = co_await until(8, playing);
        co_await wait(1.6);
        store.refresh();

        const engine::MediaStatistics stats = store.currentMediaStatistics();
        const QString name = fileNameOf(sample);
        QJsonObject record;
        record.insert(QStringLiteral("file"), name);
        record.insert(QStringLiteral("started"), started);
        record.insert(QStringLiteral("elapsed"), store.elapsed());
        record.insert(QStringLiteral("decodedVideo"), qint64(stats.decodedVideo));
        record.insert(QStringLiteral("decodedAudio"), qint64(stats.decodedAudio));
        record.insert(QStringLiteral("displayedPictures"), qint64(stats.displayedPictures));
        record.insert(QStringLiteral("playedAudioBuffers"), qint64(stats.playedAudioBuffers));
        record.insert(QStringLiteral("state"), store.status());

        if (stats.decodedVideo > 0) {
            const QString snapshot = DiagnosticsReport::snapshotPath(output, name);
            // A picture left by an earlier run must not pass for this one.
            QFile::remove(snapshot);
            player.saveSnapshot(snapshot, 640, 0);
            co_await wait(0.3);
            record.insert(QStringLiteral("snapshot"), QFileInfo::exists(snapshot));
        }

        const bool pass =
            started && store.elapsed() > 0.4 && (stats.decodedVideo > 0 || stats.decodedAudio > 0);
        record.insert(QStringLiteral("pass"), pass);
        formats.append(record);
        DiagnosticsReport::writePartial(output, formats);
    }

    QMap<QString, bool> controls;

    // 4. Full screen on the main window; the last sample goes on playing.
    if (options.windowTests) {
        const QPointer<QWidget> window = findMainWindow();
        if (window) {
            const auto entered = [window] { return isFullScreenAsReported(window); };
            const auto left = [window] { return isWindowedAsReported(window); };
            toggleFullScreen(window);
            const bool enterFullscreenResult = co_await until(5, entered);
            controls[QStringLiteral("enterFullscreen")] = enterFullscreenResult;
            co_await wait(1);
            if (window)
                toggleFullScreen(window);
            const bool exitFullscreenResult = co_await until(5, left);
            controls[QStringLiteral("exitFullscreen")] = exitFullscreenResult;
            co_await wait(1);
        }
    }

    // 5. Transport and playlist operations on three copies of the control clip.
    if (const std::optional<QUrl> clip = controlClip(sampleList)) {
        store.clear();
        store.add({*clip, *clip, *clip}, true);
        co_await until(8, playingAndSeekable);
        co_await wait(0.5);

        store.togglePlay();
        const bool pauseResult = co_await until(8, paused);
        controls[QStringLiteral("pause")] = pauseResult;
        // The clock is read once the engine has carried the pause out: until then the time
        // answered is the last one it published while still playing.
        co_await until(8, engineCaughtUp);

        const std::int64_t pausedAt = player.timeMs();
        co_await wait(0.6);
        controls[QStringLiteral("pauseClockStable")] = std::llabs(player.timeMs() - pausedAt) < 150;

        store.togglePlay();
        const bool resumeResult = co_await until(8, playing);
        controls[QStringLiteral("resume")] = resumeResult;

        store.seek(3.0);
        const bool seekResult = co_await until(8, pastSeekTarget);
        controls[QStringLiteral("seek")] = seekResult;

        // Through PulseAudio libVLC applies volume and mute asynchronously (volume reads back
        // after up to ~60 ms, mute after up to ~300 ms), so give the engine a moment to agree.
        store.setVolume(37);
        const bool volumeResult = co_await until(1, volumeApplied);
        controls[QStringLiteral("volume")] = volumeResult;
        store.setMuted(true);
        const bool muteResult = co_await until(1, muteApplied);
        controls[QStringLiteral("mute")] = muteResult;
        store.setMuted(false);
        const bool unmuteResult = co_await until(1, unmuteApplied);
        controls[QStringLiteral("unmute")] = unmuteResult;

        // Entries missing from the playlist (a user may edit it during the run) fail their step.
        const QUuid first = entryAt(store, 0);
        const QUuid second = entryAt(store, 1);
        store.next();
        controls[QStringLiteral("next")] = !second.isNull() && store.playlist().currentID == second;
        co_await until(8, playing);

        store.previous();
        controls[QStringLiteral("previous")] =
            !first.isNull() && store.playlist().currentID == first;
        co_await until(8, playingWithDuration);

        store.seek(std::max(store.duration() - 0.7, 0.0));
        const auto movedOn = [&store, second] { return store.playlist().currentID == second; };
        bool advanced = false;
        if (!second.isNull())
            advanced = co_await until(10, movedOn);
        controls[QStringLiteral("advanceAtEnd")] = advanced;

        bool reordered = false;
        if (const QUuid third = entryAt(store, 2); !third.isNull()) {
            store.setSelection(third);
            const QUuid selected = store.selection();
            store.moveSelection(-1);
            reordered = !selected.isNull() && entryAt(store, 1) == selected;
        }
        controls[QStringLiteral("reorder")] = reordered;

        bool removed = false;
        if (!second.isNull()) {
            store.setSelection(second);
            store.removeSelection();
            removed = store.playlist().items.size() == 2 && store.playlist().currentID != second;
        }
        controls[QStringLiteral("removeCurrent")] = removed;

        store.clear();
        controls[QStringLiteral("clear")] = store.playlist().items.isEmpty() && !store.isPlaying();
    }

    // 6. A broken file must end in an error message. An error left over from an earlier step
    // must not count for it.
    const QString invalid = invalidSamplePath(samples);
    if (QFileInfo::exists(invalid)) {
        store.setError(std::nullopt);
        store.add({QUrl::fromLocalFile(invalid)}, true);
        const bool invalidFileErrorResult = co_await until(6, errorShown);
        controls[QStringLiteral("invalidFileError")] = invalidFileErrorResult;
        store.setError(std::nullopt);
        store.clear();
    }

    // 7. Report, teardown, quit.
    DiagnosticsReport::Contents contents;
    contents.platform = DiagnosticsReport::platformText();
    contents.libVLC = engine::libraryVersion();
    contents.changeset = engine::libraryChangeset();
    contents.formats = formats;
    contents.controls = controls;
    DiagnosticsReport::writeReport(output, contents);

    store.shutDown();
    QCoreApplication::quit();
}

} // namespace PlaybackDiagnostics

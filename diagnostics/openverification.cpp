/*
 * Waits for the playlist to fill and playback to start, records what it finds as JSON, then shuts
 * the player down and quits. The result is written whether or not the wait succeeded.
 */
#include "diagnostics/openverification.h"

#include "core/localpath.h"
#include "core/playerstore.h"
#include "diagnostics/waits.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace PlaybackDiagnostics {

QJsonObject openVerificationResult(bool openedBySystem, const QStringList& files,
                                   qint64 decodedVideo)
{
    QJsonObject result;
    result.insert(QStringLiteral("openedBySystem"), openedBySystem);
    result.insert(QStringLiteral("files"), QJsonArray::fromStringList(files));
    result.insert(QStringLiteral("decodedVideo"), decodedVideo);
    return result;
}

// resultPath is taken by value because the coroutine goes on after its caller has returned. The
// store is only referenced, so it must outlive the task.
QCoro::Task<> verifyOpen(PlayerStore& store, QString resultPath)
{
    const engine::Player& player = store.enginePlayer();
    // Named, not inline: GCC 12 destroys a temporary argument inside co_await twice.
    const auto openedAndPlaying = [&] {
        return !store.playlist().items.isEmpty() && player.isPlaying();
    };
    const bool opened = co_await until(10, openedAndPlaying);
    // Lets playback go on a little before the decoded video count is read.
    co_await wait(1);

    QStringList files;
    for (const PlaylistItem& item : store.playlist().items)
        files.append(LocalPath::reportName(item.url));
    // Read before shutDown() below, while the media is still loaded in the player.
    const qint64 decodedVideo = store.currentMediaStatistics().decodedVideo;

    // Failures are not reported: the missing file is the answer.
    QFile file(resultPath);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(QJsonDocument(openVerificationResult(opened, files, decodedVideo))
                       .toJson(QJsonDocument::Indented));
        file.close();
    }

    store.shutDown();
    QCoreApplication::quit();
}

} // namespace PlaybackDiagnostics

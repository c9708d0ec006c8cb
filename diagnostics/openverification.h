#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QStringList>

class PlayerStore;

namespace PlaybackDiagnostics {

// Checks that a file handed over by the desktop (open-with route) reached the playlist and
// plays, writes {"openedBySystem", "files", "decodedVideo"} to `resultPath`, tears the player
// down and quits. The file itself is never named to this task.
QCoro::Task<> verifyOpen(PlayerStore& store, QString resultPath);

QJsonObject openVerificationResult(bool openedBySystem, const QStringList& files,
                                   qint64 decodedVideo);

} // namespace PlaybackDiagnostics

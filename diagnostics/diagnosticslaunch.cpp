/*
 * Turns the command line into at most one diagnostics task, queued on the application's event loop
 * and guarded by the caller's flag.
 */
#include "diagnostics/diagnosticslaunch.h"

#include "core/playerstore.h"
#include "diagnostics/openverification.h"
#include "diagnostics/selftest.h"

#include <QCoreApplication>
#include <QPointer>

bool startDiagnosticsIfRequested(const QStringList& arguments, PlayerStore* store,
                                 bool& diagnosticsStarted)
{
    // A null store leaves the flag untouched, so a later call with a store can still start the
    // task.
    if (diagnosticsStarted || !store)
        return false;
    const DiagnosticsRequest request = chooseDiagnostics(arguments);
    if (request.mode == DiagnosticsRequest::Mode::None)
        return false;
    diagnosticsStarted = true;

    // The store may be destroyed before the queued call runs; the QPointer then reads as null and
    // the call does nothing.
    const QPointer<PlayerStore> target = store;
    const PlaybackDiagnostics::SelfTestOptions options{windowTestsRequested(arguments)};
    // Started from the event loop, not from inside the caller (a window's show event).
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [target, request, options] {
            if (!target)
                return;
            // The task keeps itself alive until it finishes.
            if (request.mode == DiagnosticsRequest::Mode::VerifyOpen)
                PlaybackDiagnostics::verifyOpen(*target, request.resultPath);
            else
                PlaybackDiagnostics::run(*target, request.samplesPath, request.reportPath, options);
        },
        Qt::QueuedConnection);
    return true;
}

#pragma once

#include "diagnostics/diagnosticsoptions.h"

#include <QStringList>

class PlayerStore;

// Starts the diagnostics task the arguments ask for ("--verify-open" or "--self-test"), at most
// one per process: nothing happens while `store` is null or once `diagnosticsStarted` is true,
// and the flag is set the moment a task is started. The task begins on the next turn of the
// event loop; this returns at once. Answers whether a task was started.
bool startDiagnosticsIfRequested(const QStringList& arguments, PlayerStore* store,
                                 bool& diagnosticsStarted);

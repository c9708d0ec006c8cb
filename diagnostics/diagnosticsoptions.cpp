/*
 * Picks the diagnostics task by finding each option's first occurrence and taking the arguments
 * right after it as its values.
 */
#include "diagnostics/diagnosticsoptions.h"

DiagnosticsRequest chooseDiagnostics(const QStringList& arguments)
{
    const qsizetype count = arguments.size();

    const qsizetype verifyAt = arguments.indexOf(DiagnosticsOptions::verifyOpen);
    // With two arguments and the option at 1, 1 + 1 < 2 fails, and the search goes on to the
    // self-test.
    if (verifyAt >= 0 && verifyAt + 1 < count) {
        DiagnosticsRequest request;
        request.mode = DiagnosticsRequest::Mode::VerifyOpen;
        request.resultPath = arguments.at(verifyAt + 1);
        return request;
    }

    const qsizetype selfTestAt = arguments.indexOf(DiagnosticsOptions::selfTest);
    // Two values must follow: an option at 1 needs at least four arguments.
    if (selfTestAt < 0 || selfTestAt + 2 >= count)
        return {};
    DiagnosticsRequest request;
    request.mode = DiagnosticsRequest::Mode::SelfTest;
    request.samplesPath = arguments.at(selfTestAt + 1);
    request.reportPath = arguments.at(selfTestAt + 2);
    return request;
}

bool windowTestsRequested(const QStringList& arguments)
{
    return !arguments.contains(DiagnosticsOptions::noWindowTests);
}

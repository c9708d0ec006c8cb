#pragma once

#include <QString>
#include <QStringList>

// Which diagnostics task the command line asks for. The argument list is the process's full
// list (its first element is the program path). Values are taken by position, whatever they
// look like; options match exactly and case-sensitively.
struct DiagnosticsRequest {
    enum class Mode { None, VerifyOpen, SelfTest };

    Mode mode = Mode::None;
    QString resultPath;  // "--verify-open" value
    QString samplesPath; // first "--self-test" value
    QString reportPath;  // second "--self-test" value

    friend bool operator==(const DiagnosticsRequest&, const DiagnosticsRequest&) = default;
};

namespace DiagnosticsOptions {
inline const QString verifyOpen = QStringLiteral("--verify-open");
inline const QString selfTest = QStringLiteral("--self-test");
inline const QString noWindowTests = QStringLiteral("--no-window-tests");
} // namespace DiagnosticsOptions

// "--verify-open" with its value wins over a complete "--self-test"; an option without all of
// its values asks for nothing.
DiagnosticsRequest chooseDiagnostics(const QStringList& arguments);

// The self-test's full-screen checks run unless "--no-window-tests" is present.
bool windowTestsRequested(const QStringList& arguments);

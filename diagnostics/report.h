#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QString>

#include <functional>

// The self-test's files, all derived from the report path P given on the command line.
namespace DiagnosticsReport {

// P + ".trace": "started\n", written first thing in a run.
QString tracePath(const QString& reportPath);
// P + ".partial": the format records so far, rewritten after each sample.
QString partialPath(const QString& reportPath);
// In P's folder: "frame-" + sample file name + ".png".
QString snapshotPath(const QString& reportPath, const QString& sampleFileName);

// Each write answers whether it succeeded; the trace and partial failures are meant to be
// ignored by the caller.
bool writeTrace(const QString& reportPath);
bool writePartial(const QString& reportPath, const QJsonArray& formats);

// True when every format record has "pass" equal to the boolean true and every control result
// is true. Nothing to check counts as passing.
bool allPassed(const QJsonArray& formats, const QMap<QString, bool>& controls);

struct Contents {
    QString platform;
    QString libVLC;
    QString changeset;
    QJsonArray formats;
    QMap<QString, bool> controls;
};

// The report object, "allPassed" included.
QJsonObject reportObject(const Contents& contents);

using Logger = std::function<void(const QString& line)>;
// The system log (syslog), also echoed to standard error like the platform's own log call.
void logToSystem(const QString& line);

// Writes the report to P with keys sorted at every level. On failure, logs
// "Diagnostics write failed: " + the reason and answers false.
bool writeReport(const QString& reportPath, const Contents& contents,
                 const Logger& log = logToSystem);

// The operating system's name and version with the kernel's.
QString platformText();

} // namespace DiagnosticsReport

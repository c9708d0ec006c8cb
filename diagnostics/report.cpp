/*
 * Builds the self-test's report and writes it with its side files, whose paths all come from the
 * report path. The trace goes through a QSaveFile, while the partial and final documents share
 * writeWhole(), which removes a file it could not finish. Only a failed final report is logged.
 */
#include "diagnostics/report.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <QSysInfo>

#include <syslog.h>

namespace DiagnosticsReport {

QString tracePath(const QString& reportPath)
{
    return reportPath + QStringLiteral(".trace");
}

QString partialPath(const QString& reportPath)
{
    return reportPath + QStringLiteral(".partial");
}

QString snapshotPath(const QString& reportPath, const QString& sampleFileName)
{
    // Absolute, because libVLC writes the picture from its own thread and resolves the path there.
    const QString folder = QFileInfo(reportPath).absolutePath();
    // A report at /tmp/r.json and the sample clip.mkv give /tmp/frame-clip.mkv.png; the sample's
    // extension stays, so clip.mkv and clip.mp4 do not collide.
    return folder + QStringLiteral("/frame-") + sampleFileName + QStringLiteral(".png");
}

bool writeTrace(const QString& reportPath)
{
    QSaveFile file(tracePath(reportPath));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QByteArrayLiteral("started\n"));
    // The write above needs no check of its own: QSaveFile remembers a write error, and commit()
    // then fails and leaves the target as it was.
    return file.commit();
}

namespace {

bool writeWhole(const QString& path, const QByteArray& bytes, QString* reason)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (reason)
            *reason = file.errorString();
        return false;
    }
    // QFile buffers, so a full disk may show only at flush(); checking the byte count alone would
    // miss it.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        // The reason is copied before remove(), which resets the file's error.
        if (reason)
            *reason = file.errorString();
        // A cut-off document would read as a broken report; leave none instead.
        file.remove();
        return false;
    }
    return true;
}

} // namespace

bool writePartial(const QString& reportPath, const QJsonArray& formats)
{
    // No reason is asked for, so a failure shows only in the returned value.
    return writeWhole(partialPath(reportPath),
                      QJsonDocument(formats).toJson(QJsonDocument::Indented), nullptr);
}

bool allPassed(const QJsonArray& formats, const QMap<QString, bool>& controls)
{
    for (const QJsonValue& record : formats) {
        const QJsonValue pass = record.toObject().value(QStringLiteral("pass"));
        // A record without "pass", or with 1 or "true" in its place, counts as failed.
        if (!pass.isBool() || !pass.toBool())
            return false;
    }
    for (bool result : controls) {
        if (!result)
            return false;
    }
    return true;
}

QJsonObject reportObject(const Contents& contents)
{
    QJsonObject controls;
    for (auto it = contents.controls.cbegin(); it != contents.controls.cend(); ++it)
        controls.insert(it.key(), it.value());

    QJsonObject report;
    report.insert(QStringLiteral("platform"), contents.platform);
    report.insert(QStringLiteral("libVLC"), contents.libVLC);
    report.insert(QStringLiteral("changeset"), contents.changeset);
    report.insert(QStringLiteral("formats"), contents.formats);
    report.insert(QStringLiteral("controls"), controls);
    report.insert(QStringLiteral("allPassed"), allPassed(contents.formats, contents.controls));
    return report;
}

void logToSystem(const QString& line)
{
    // LOG_PERROR: like the platform log call this stands in for, the line also reaches stderr.
    openlog("quivera", LOG_PID | LOG_PERROR, LOG_USER);
    // The line is passed as an argument, not as the format, so a percent sign in a path or error
    // text is printed as it stands.
    syslog(LOG_ERR, "%s", line.toUtf8().constData());
    closelog();
}

// The answer tells whether the file was written, not whether the tests passed: a report with
// "allPassed" false still returns true.
bool writeReport(const QString& reportPath, const Contents& contents, const Logger& log)
{
    // QJsonObject keeps its keys sorted, so every level of the document comes out sorted.
    const QByteArray bytes = QJsonDocument(reportObject(contents)).toJson(QJsonDocument::Indented);
    QString reason;
    if (writeWhole(reportPath, bytes, &reason))
        return true;
    // An empty Logger is allowed and keeps the failure silent.
    if (log)
        log(QStringLiteral("Diagnostics write failed: ") + reason);
    return false;
}

QString platformText()
{
    return QSysInfo::prettyProductName() + QStringLiteral(", ") + QSysInfo::kernelType() +
           QLatin1Char(' ') + QSysInfo::kernelVersion();
}

} // namespace DiagnosticsReport

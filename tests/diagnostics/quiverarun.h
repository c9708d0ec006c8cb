#pragma once

// Runs the real program, as the desktop would, for the end-to-end diagnostics tests.

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

// A session bus of the test's own, so that no other Quivera started meanwhile (another test
// running in parallel) takes our files over D-Bus, nor we theirs.
class PrivateBus {
public:
    PrivateBus()
    {
        daemon_.setProgram(QStringLiteral("dbus-daemon"));
        daemon_.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"),
                              QStringLiteral("--nopidfile"), QStringLiteral("--print-address")});
        daemon_.start();
        if (!daemon_.waitForStarted(5000))
            return;
        QElapsedTimer clock;
        clock.start();
        while (!daemon_.canReadLine() && clock.elapsed() < 5000)
            daemon_.waitForReadyRead(100);
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        if (daemon_.state() != QProcess::NotRunning) {
            daemon_.terminate();
            if (!daemon_.waitForFinished(3000)) {
                daemon_.kill();
                daemon_.waitForFinished(3000);
            }
        }
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    QString address() const { return address_; }

private:
    QProcess daemon_;
    QString address_;
};

struct QuiveraResult {
    bool finished = false;
    int exitCode = -1;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    qint64 elapsedMs = 0;
    QString standardError;
};

// The environment of one program start: private settings folder, private bus.
inline QProcessEnvironment quiveraEnvironment(const QString& configDir, const QString& busAddress)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configDir);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    return env;
}

inline void startQuivera(QProcess& process, const QStringList& arguments,
                         const QProcessEnvironment& env, const QString& workingDir)
{
    process.setProgram(QStringLiteral(QUIVERA_BINARY));
    process.setArguments(arguments);
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(workingDir);
    process.start();
}

inline QuiveraResult finishQuivera(QProcess& process, int timeoutMs, const QElapsedTimer& clock)
{
    QuiveraResult result;
    result.finished = process.waitForFinished(timeoutMs);
    result.elapsedMs = clock.elapsed();
    if (!result.finished) {
        process.kill();
        process.waitForFinished(5000);
    }
    result.exitCode = process.exitCode();
    result.exitStatus = process.exitStatus();
    result.standardError = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// Starts the program and waits for it to quit by itself (it is killed after `timeoutMs`).
inline QuiveraResult runQuivera(const QStringList& arguments, const QProcessEnvironment& env,
                                const QString& workingDir, int timeoutMs)
{
    QProcess process;
    QElapsedTimer clock;
    clock.start();
    startQuivera(process, arguments, env, workingDir);
    return finishQuivera(process, timeoutMs, clock);
}

inline QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

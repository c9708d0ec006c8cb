#pragma once

// Other processes for the benchmark, started and reaped on a thread of their own, so that
// starting them (fork, exec) and waiting for them never holds up the main thread whose gaps
// are measured.

#include <QByteArray>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <thread>

// CLOCK_MONOTONIC in nanoseconds: one clock for every process of the machine.
std::int64_t monotonicNs();

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts `argv` with the environment changed by `environment`; returns at once.
    void start(const QStringList& argv, const std::map<std::string, std::string>& environment);
    bool finished() const { return finished_; }
    // Ends it at once (SIGKILL), when it has not finished.
    void kill();

    // Valid once finished().
    int exitCode() const { return exitCode_; }
    std::int64_t exitedAtNs() const { return exitedAtNs_; }
    const QByteArray& standardOutput() const { return out_; }
    const QByteArray& standardError() const { return err_; }

private:
    void run(QStringList argv, std::map<std::string, std::string> environment);

    std::thread thread_;
    std::atomic<int> pid_{-1};
    std::atomic<bool> finished_{false};
    int exitCode_ = -1;
    std::int64_t exitedAtNs_ = 0;
    QByteArray out_;
    QByteArray err_;
};

// A session bus of our own (dbus-daemon), started before anything connects to a bus.
class OwnSessionBus {
public:
    OwnSessionBus();
    ~OwnSessionBus();
    OwnSessionBus(const OwnSessionBus&) = delete;
    OwnSessionBus& operator=(const OwnSessionBus&) = delete;

    QByteArray address() const { return address_; }

private:
    int pid_ = -1;
    QByteArray address_;
};

#pragma once

#include <QObject>

#include <functional>

// Wakes the main thread from any thread, or from a signal handler: ring() only writes a byte
// to a pipe (no allocation, no lock, nothing of Qt's), and `rung` runs later on the thread the
// doorbell lives on. Several rings before it runs may run it once.
class Doorbell : public QObject {
    Q_OBJECT
public:
    explicit Doorbell(std::function<void()> rung, QObject* parent = nullptr);
    ~Doorbell() override;
    Doorbell(const Doorbell&) = delete;
    Doorbell& operator=(const Doorbell&) = delete;

    // Async-signal-safe and thread-safe.
    void ring() const;

private:
    void answer();

    std::function<void()> rung_;
    int readEnd_ = -1;
    int writeEnd_ = -1;
};

#pragma once

#include <QList>
#include <QObject>

#include <functional>

class Doorbell;

// SIGTERM, SIGINT and SIGHUP end the program the way its Quit command does: the handler only
// rings a doorbell, and `quit` runs later on the main thread, so the normal teardown stops
// playback and saves what must be saved. A signal that was ignored when the program started
// (nohup, a background job of a shell) stays ignored. A second signal of the same kind ends
// the program at once, as it would have without us: the way out of a teardown that hangs.
//
// One at a time per process; POSIX only.
class QuitSignals : public QObject {
    Q_OBJECT
public:
    explicit QuitSignals(std::function<void()> quit, QObject* parent = nullptr);
    // Puts the handlers that were there before back.
    ~QuitSignals() override;
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    // The signals that now end the program through `quit`.
    QList<int> handled() const { return handled_; }

private:
    Doorbell* bell_ = nullptr;
    QList<int> handled_;
};

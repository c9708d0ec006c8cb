/*
 * Turns a byte in a pipe into a call of rung_, through a QSocketNotifier that watches the read
 * end.
 */
#include "core/doorbell.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

Doorbell::Doorbell(std::function<void()> rung, QObject* parent)
    : QObject(parent), rung_(std::move(rung))
{
    int ends[2];
    if (::pipe(ends) != 0)
        qFatal("Doorbell: no pipe");
    readEnd_ = ends[0];
    writeEnd_ = ends[1];
    // Non-blocking, so that ring() never waits on a full pipe and the loop in answer() ends once
    // the pipe is empty.
    for (int end : ends) {
        ::fcntl(end, F_SETFL, ::fcntl(end, F_GETFL) | O_NONBLOCK);
        ::fcntl(end, F_SETFD, FD_CLOEXEC);
    }
    auto* notifier = new QSocketNotifier(readEnd_, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &Doorbell::answer);
}

Doorbell::~Doorbell()
{
    ::close(readEnd_);
    ::close(writeEnd_);
}

void Doorbell::ring() const
{
    const char byte = 1;
    // A full pipe already holds a ring that has not been answered: nothing is lost.
    [[maybe_unused]] const ssize_t written = ::write(writeEnd_, &byte, 1);
}

void Doorbell::answer()
{
    char drain[64];
    // Emptied before the call: a ring during rung_ leaves a new byte and brings another call.
    while (::read(readEnd_, drain, sizeof drain) > 0) {
    }
    if (rung_)
        rung_();
}

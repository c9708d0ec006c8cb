#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QProcess>
#include <QTest>

#include <cmath>
#include <cstdint>
#include <cstring>

// What reaches the rig's sound card: records the monitor of its null sink (tools/rig.sh) with
// parec and tells which of a few tones is in it.

// Power of `frequency` in mono 16-bit samples at `rate` (the Goertzel filter).
inline double tonePower(const QByteArray& samples, int rate, double frequency)
{
    const auto count = static_cast<qsizetype>(samples.size() / 2);
    const double coefficient = 2 * std::cos(2 * M_PI * frequency / rate);
    double previous = 0;
    double beforePrevious = 0;
    for (qsizetype i = 0; i < count; ++i) {
        std::int16_t sample = 0;
        std::memcpy(&sample, samples.constData() + 2 * i, 2);
        const double current = sample + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
    }
    return previous * previous + beforePrevious * beforePrevious -
           coefficient * previous * beforePrevious;
}

// Records about `ms` milliseconds of the sink and returns the tone of `candidates` that is at
// least ten times stronger than every other one; 0 when none is (silence, or a mix).
inline int heardTone(const QList<int>& candidates, int ms = 500)
{
    constexpr int rate = 48000;
    QProcess parec;
    parec.start(QStringLiteral("parec"),
                {QStringLiteral("--device=quivera_null.monitor"), QStringLiteral("--format=s16le"),
                 QStringLiteral("--rate=48000"), QStringLiteral("--channels=1"),
                 QStringLiteral("--latency-msec=20")});
    if (!parec.waitForStarted(10000))
        return 0;
    // The first moments of a recording may be the silence from before it started.
    const qsizetype skip = rate * 2 / 5;
    const qsizetype wanted = skip + qsizetype(rate) * 2 * ms / 1000;
    QByteArray recorded;
    const QDeadlineTimer bound(10000);
    while (recorded.size() < wanted && !bound.hasExpired()) {
        if (parec.waitForReadyRead(1000))
            recorded += parec.readAllStandardOutput();
    }
    parec.kill();
    parec.waitForFinished(5000);
    if (recorded.size() < wanted)
        return 0;
    const QByteArray samples = recorded.mid(skip, wanted - skip);
    int best = 0;
    double bestPower = 0;
    double otherPower = 0;
    for (int frequency : candidates) {
        const double power = tonePower(samples, rate, frequency);
        if (power > bestPower) {
            otherPower = bestPower;
            bestPower = power;
            best = frequency;
        } else {
            otherPower = std::max(otherPower, power);
        }
    }
    return bestPower > 0 && bestPower > 10 * otherPower ? best : 0;
}

// Listens until `expected` is the tone heard, at most `boundMs` (a hang detector); returns the
// last tone heard. (QTRY_* would count only its own pauses, not the recordings.)
inline int waitForTone(int expected, const QList<int>& candidates, int boundMs)
{
    const QDeadlineTimer bound(boundMs);
    int heard = 0;
    do {
        heard = heardTone(candidates);
        if (heard == expected)
            break;
        QTest::qWait(50);
    } while (!bound.hasExpired());
    return heard;
}

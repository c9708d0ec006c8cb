#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

// A null sink of the process's own on the sound server, where its sound goes (PULSE_SINK) for
// the life of the object: the tests that run at the same time share the server and its
// default sink, and their sound must not mix into what a test listens to.
class PrivateSink {
public:
    PrivateSink()
        : name_(QStringLiteral("quivera_test_%1").arg(QCoreApplication::applicationPid()))
    {
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"),
                    {QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                     QStringLiteral("sink_name=") + name_, QStringLiteral("rate=48000")});
        if (!pactl.waitForFinished(10000) || pactl.exitCode() != 0)
            return;
        module_ = QString::fromUtf8(pactl.readAllStandardOutput()).trimmed();
        qputenv("PULSE_SINK", name_.toUtf8());
    }
    ~PrivateSink()
    {
        if (module_.isEmpty())
            return;
        qunsetenv("PULSE_SINK");
        QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("unload-module"), module_});
    }
    PrivateSink(const PrivateSink&) = delete;
    PrivateSink& operator=(const PrivateSink&) = delete;

    bool loaded() const { return !module_.isEmpty(); }
    QString monitor() const { return name_ + QStringLiteral(".monitor"); }

private:
    QString name_;
    QString module_;
};

// What reaches a sink: records its monitor with parec, as 48 kHz mono 16-bit samples, for as
// long as it runs.
class SoundMonitor {
public:
    static constexpr int sampleRate = 48000;

    explicit SoundMonitor(const QString& source)
    {
        parec_.setProgram(QStringLiteral("parec"));
        parec_.setArguments({QStringLiteral("--device=") + source,
                             QStringLiteral("--format=s16le"),
                             QStringLiteral("--rate=%1").arg(sampleRate),
                             QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=20")});
        QObject::connect(&parec_, &QProcess::readyReadStandardOutput, &parec_,
                         [this] { bytes_ += parec_.readAllStandardOutput(); });
        parec_.start();
    }
    ~SoundMonitor() { stop(); }
    SoundMonitor(const SoundMonitor&) = delete;
    SoundMonitor& operator=(const SoundMonitor&) = delete;

    bool started() { return parec_.waitForStarted(10000); }
    void stop()
    {
        if (parec_.state() == QProcess::NotRunning)
            return;
        parec_.terminate();
        if (!parec_.waitForFinished(5000)) {
            parec_.kill();
            parec_.waitForFinished(5000);
        }
        bytes_ += parec_.readAllStandardOutput();
    }

    // Seconds recorded so far.
    double seconds() const { return double(bytes_.size() / 2) / sampleRate; }
    std::vector<double> samples() const
    {
        std::vector<double> result(static_cast<std::size_t>(bytes_.size() / 2));
        for (std::size_t i = 0; i < result.size(); ++i) {
            std::int16_t value = 0;
            std::memcpy(&value, bytes_.constData() + 2 * i, 2);
            result[i] = value / 32768.0;
        }
        return result;
    }

private:
    QProcess parec_;
    QByteArray bytes_;
};

// Where a tone is heard in a recording: 10 ms blocks louder than a tenth of the loudest one.
struct HeardTone {
    double start = 0; // seconds into the recording
    double end = 0;
    double length() const { return end - start; }
};

inline std::optional<HeardTone> findTone(const std::vector<double>& samples, int sampleRate)
{
    const std::size_t block = static_cast<std::size_t>(sampleRate / 100);
    std::vector<double> rms;
    for (std::size_t at = 0; at + block <= samples.size(); at += block) {
        double sum = 0;
        for (std::size_t i = at; i < at + block; ++i)
            sum += samples[i] * samples[i];
        rms.push_back(std::sqrt(sum / double(block)));
    }
    const double loudest = rms.empty() ? 0 : *std::max_element(rms.begin(), rms.end());
    // Silence is digital zero on a null sink; anything quieter than -40 dBFS is no tone.
    if (loudest < 0.01)
        return std::nullopt;
    const auto heard = [&](double value) { return value > loudest / 10; };
    const auto first = std::find_if(rms.begin(), rms.end(), heard);
    const auto last = std::find_if(rms.rbegin(), rms.rend(), heard);
    const double blockSeconds = double(block) / sampleRate;
    return HeardTone{double(first - rms.begin()) * blockSeconds,
                     double(rms.rend() - last) * blockSeconds};
}

// Power of `frequency` in samples [from, to) (the Goertzel filter).
inline double tonePower(const std::vector<double>& samples, std::size_t from, std::size_t to,
                        int sampleRate, double frequency)
{
    const double coefficient = 2 * std::cos(2 * M_PI * frequency / sampleRate);
    double s1 = 0, s2 = 0;
    for (std::size_t i = from; i < to; ++i) {
        const double s0 = samples[i] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
}

// The strongest frequency between `low` and `high` Hz in samples [from, to), to about 0.1 Hz:
// a Hann-windowed Goertzel scan in 1 Hz steps, refined by a parabola through the peak.
inline double dominantFrequency(const std::vector<double>& samples, std::size_t from,
                                std::size_t to, int sampleRate, int low, int high)
{
    const std::size_t count = to - from;
    std::vector<double> windowed(count);
    for (std::size_t i = 0; i < count; ++i)
        windowed[i] = samples[from + i] * (0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(count)));
    const auto power = [&](double frequency) {
        return tonePower(windowed, 0, count, sampleRate, frequency);
    };
    int best = low;
    double bestPower = -1;
    std::vector<double> powers;
    for (int f = low; f <= high; ++f) {
        powers.push_back(power(f));
        if (powers.back() > bestPower) {
            bestPower = powers.back();
            best = f;
        }
    }
    if (best == low || best == high)
        return best;
    const double a = std::log(powers[std::size_t(best - low - 1)] + 1e-30);
    const double b = std::log(bestPower + 1e-30);
    const double c = std::log(powers[std::size_t(best - low + 1)] + 1e-30);
    const double denominator = a - 2 * b + c;
    return denominator == 0 ? best : best + 0.5 * (a - c) / denominator;
}

// Records about `ms` milliseconds of `source` (by default the rig's null sink, tools/rig.sh)
// and returns the tone of `candidates` that is at least ten times stronger than every other
// one; 0 when none is (silence, or a mix).
inline int heardTone(const QList<int>& candidates, int ms = 500,
                     const QString& source = QStringLiteral("quivera_null.monitor"))
{
    constexpr int rate = SoundMonitor::sampleRate;
    SoundMonitor monitor(source);
    if (!monitor.started())
        return 0;
    // The first moments of a recording may be the silence from before it started.
    const double skip = 0.4;
    const double wanted = skip + ms / 1000.0;
    const QDeadlineTimer bound(10000);
    while (monitor.seconds() < wanted && !bound.hasExpired())
        QTest::qWait(20);
    monitor.stop();
    if (monitor.seconds() < wanted)
        return 0;
    const std::vector<double> samples = monitor.samples();
    const auto from = static_cast<std::size_t>(skip * rate);
    const auto to = static_cast<std::size_t>(wanted * rate);
    int best = 0;
    double bestPower = 0;
    double otherPower = 0;
    for (int frequency : candidates) {
        const double power = tonePower(samples, from, to, rate, frequency);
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

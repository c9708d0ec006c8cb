#include "core/playerstore.h"
#include "support/soundmonitor.h"
#include "support/testmedia.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

// The speed keeps the pitch, heard where the user would hear it: a 440 Hz tone played by the
// store through real libVLC, recorded from the sound server (a null sink of the test's own,
// so that other tests' sound never mixes in). The tone must stay at 440 Hz and last its length
// divided by the speed.
namespace {

constexpr double toneHz = 440;
constexpr double toneSeconds = 4;

} // namespace

class SpeedSoundTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(sink_.loaded());
        QVERIFY(folder_.isValid());
        tone_ = folder_.filePath(QStringLiteral("tone440.wav"));
        const int status = QProcess::execute(
            QStringLiteral("ffmpeg"),
            {"-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
             QStringLiteral("sine=frequency=%1:sample_rate=48000:duration=%2")
                 .arg(toneHz)
                 .arg(toneSeconds),
             "-c:a", "pcm_s16le", tone_});
        QCOMPARE(status, 0);
    }

    void toneKeepsItsPitchAndTakesItsTime_data()
    {
        QTest::addColumn<double>("rate");
        // 1× is the control: what the recording and the analysis give without a speed.
        QTest::newRow("1×") << 1.0;
        QTest::newRow("1,5×") << 1.5;
        QTest::newRow("0,5×") << 0.5;
        // The ends of the range: libVLC drops the audio of a stream beyond them.
        QTest::newRow("4×") << 4.0;
        QTest::newRow("0,25×") << 0.25;
    }
    void toneKeepsItsPitchAndTakesItsTime()
    {
        QFETCH(double, rate);
        SettingsSandbox settings;
        PlayerStore store(false);
        store.add({QUrl::fromLocalFile(tone_)}, false);
        Heard heard;
        hear(store, rate, [&] {
            store.play(store.playlist().items.first().id);
            store.setRate(rate);
            QCOMPARE(store.rate(), rate);
        }, heard);
        if (QTest::currentTestFailed())
            return;
        checkTone(heard, rate);
    }

    // The speed is the entry's: the same file played again, after its end, keeps it (libVLC
    // is told the speed once, when it changes, and must keep it for the next media).
    void speedStaysWhenTheEntryStartsAgain()
    {
        SettingsSandbox settings;
        PlayerStore store(false);
        store.add({QUrl::fromLocalFile(tone_)}, false);
        Heard first;
        hear(store, 1.5, [&] {
            store.play(store.playlist().items.first().id);
            store.setRate(1.5);
        }, first);
        if (QTest::currentTestFailed())
            return;
        checkTone(first, 1.5);
        Heard again;
        hear(store, 1.5, [&] { store.togglePlay(); }, again);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(store.rate(), 1.5);
        checkTone(again, 1.5);
    }

private:
    struct Heard {
        double frequency = 0;
        double length = 0;
    };

    // Records the sound server while `start` plays the tone to its end at `rate`.
    void hear(PlayerStore& store, double rate, const std::function<void()>& start, Heard& result)
    {
        SoundMonitor monitor(sink_.monitor());
        QVERIFY(monitor.started());
        // The null sink's monitor delivers silence from the start: recording has begun.
        QTRY_VERIFY_WITH_TIMEOUT(monitor.seconds() > 0.2, 10000);

        start();
        const int bound = int(10 * (toneSeconds / rate + 2) * 1000);
        QTRY_COMPARE_WITH_TIMEOUT(store.status(), QStringLiteral("Finalizado"), bound);
        // The sound server plays what libVLC still had buffered at the end: wait for a second
        // of silence after the tone.
        const auto silenceAfterTone = [&] {
            const std::optional<HeardTone> tone =
                findTone(monitor.samples(), SoundMonitor::sampleRate);
            return tone && monitor.seconds() > tone->end + 1;
        };
        QTRY_VERIFY_WITH_TIMEOUT(silenceAfterTone(), bound);
        monitor.stop();

        const std::vector<double> samples = monitor.samples();
        const HeardTone tone = *findTone(samples, SoundMonitor::sampleRate);
        // The middle of the tone, away from its edges, at most two seconds of it.
        const double middle = (tone.start + tone.end) / 2;
        const double half = std::min(tone.length() / 4, 1.0);
        const auto at = [](double seconds) {
            return static_cast<std::size_t>(seconds * SoundMonitor::sampleRate);
        };
        result.frequency = dominantFrequency(samples, at(middle - half), at(middle + half),
                                             SoundMonitor::sampleRate, 100, 2000);
        result.length = tone.length();
    }

    static void checkTone(const Heard& heard, double rate)
    {
        const double expected = toneSeconds / rate;
        qInfo("%.2f×: %.2f Hz, heard for %.3f s (expected %.3f s)", rate, heard.frequency,
              heard.length, expected);
        QVERIFY2(std::abs(heard.frequency - toneHz) <= 0.02 * toneHz,
                 qPrintable(QStringLiteral("%1 Hz").arg(heard.frequency)));
        QVERIFY2(std::abs(heard.length - expected) <= 0.03 * expected + 0.05,
                 qPrintable(QStringLiteral("%1 s").arg(heard.length)));
    }

    // Made before any store: libVLC's sound goes to the sink PULSE_SINK names.
    PrivateSink sink_;
    QTemporaryDir folder_;
    QString tone_;
};

QTEST_GUILESS_MAIN(SpeedSoundTest)
#include "tst_speedsound.moc"

/*
 * Two table-driven tests run short scripts of steps and compare the resulting text with the row's
 * expected string. The first feeds numbered commands to PlayerExpectations and snapshots to a
 * local variable, then asks for the answer once, after the last step. The second feeds asked
 * states and libVLC readings to PendingTransport under a simulated clock, and collects an answer
 * at each reading. No real engine, thread or wait is involved, so a row fixes one exact
 * interleaving of events.
 */
#include "core/enginesnapshot.h"
#include "core/pendingtransport.h"

#include <QTest>

// What the player answers between a command and the engine thread's next snapshot, as a table
// of the orders the thread makes possible. Steps: "command ARG" (the main thread gives a
// command; it gets the next serial), "done N" (a snapshot taken after the engine carried out
// command N arrives, with "now" as what the engine read then), "now FIELD=VALUE" (what the
// engine reads from here on: state, playing, time, media, volume, seekable).
namespace {

using engine::EngineSnapshot;
using engine::PlayerExpectations;
using engine::PlayerState;

// State names in the rows must match this table exactly: an unknown one reads as Stopped and does
// not fail the row by itself.
PlayerState stateNamed(const QString& name)
{
    static const QHash<QString, PlayerState> states{
        {"Stopped", PlayerState::Stopped}, {"Opening", PlayerState::Opening},
        {"Buffering", PlayerState::Buffering}, {"Ended", PlayerState::Ended},
        {"Error", PlayerState::Error},     {"Playing", PlayerState::Playing},
        {"Paused", PlayerState::Paused},
    };
    return states.value(name, PlayerState::Stopped);
}

// The reverse of stateNamed, so both tables need the same entries. A state missing here gives an
// empty string, which shows in a failed comparison as a gap where the name belongs.
QString nameOf(PlayerState state)
{
    static const QHash<PlayerState, QString> names{
        {PlayerState::Stopped, "Stopped"}, {PlayerState::Opening, "Opening"},
        {PlayerState::Buffering, "Buffering"}, {PlayerState::Ended, "Ended"},
        {PlayerState::Error, "Error"},     {PlayerState::Playing, "Playing"},
        {PlayerState::Paused, "Paused"},
    };
    return names.value(state);
}

} // namespace

// Qt Test calls each _data slot to fill the table, then the slot of the same name once per row.
// Each run builds its own objects, so rows do not depend on one another.
class EngineExpectationsTest : public QObject {
    Q_OBJECT
private slots:
    void answersBetweenCommandAndSnapshot_data()
    {
        QTest::addColumn<QStringList>("steps");
        // state, playing, media serial, time, seekable, volume
        QTest::addColumn<QString>("answer");

        // The scene most rows start from. No command has been given yet, so each of these steps
        // reaches the snapshot directly, without a "done".
        const QStringList playingA{"now media=1", "now state=Playing", "now playing=1",
                                   "now time=5000", "now seekable=1", "now volume=80"};

        QTest::newRow("nothing asked: the engine's reading")
            << playingA << "Playing playing media=1 time=5000 seekable volume=80";
        QTest::newRow("pause shows at once")
            << (playingA + QStringList{"pause"}) << "Paused media=1 time=5000 seekable volume=80";
        // The pause has serial 1 and the snapshot carries 0, so the pause still decides the state,
        // while the time, which no command touched, moves on to 5100.
        QTest::newRow("a snapshot from before the pause does not undo it")
            << (playingA + QStringList{"pause", "now time=5100", "done 0"})
            << "Paused media=1 time=5100 seekable volume=80";
        QTest::newRow("once the engine paused, its reading")
            << (playingA + QStringList{"pause", "now state=Paused", "now playing=0", "done 1"})
            << "Paused media=1 time=5000 seekable volume=80";
        // Serial 1 is confirmed but the engine still reads Playing. Confirmation ends the
        // expectation whatever the outcome, so the failed pause disappears from the answer.
        QTest::newRow("a pause the engine could not make is not kept")
            << (playingA + QStringList{"pause", "done 1"})
            << "Playing playing media=1 time=5000 seekable volume=80";
        // The confirmed snapshot says Paused when play is given as command 2, so the expected
        // state is Playing at once. From Stopped, the same command gives Opening.
        QTest::newRow("play after pause plays at once")
            << (playingA + QStringList{"pause", "now state=Paused", "now playing=0", "done 1",
                                       "play"})
            << "Playing playing media=1 time=5000 seekable volume=80";
        // The previous media still playing in the snapshot while the next one is queued.
        QTest::newRow("a snapshot of the previous media after play of the next")
            << (playingA + QStringList{"setMedia 2", "play", "now time=5200", "done 0"})
            << "Opening media=2 time=-1 volume=80";
        // setMedia is command 1 and play is command 2, so "done 2" confirms both and everything
        // comes from the snapshot: the time is now 0, no longer the -1 shown while the media was
        // queued.
        QTest::newRow("the next media's first snapshot")
            << (playingA + QStringList{"setMedia 2", "play", "now media=2", "now state=Opening",
                                       "now playing=0", "now time=0", "now seekable=0",
                                       "done 2"})
            << "Opening media=2 time=0 volume=80";
        // libVLC's stop in the last second of a file waits for the buffered audio.
        QTest::newRow("a command queued behind a draining stop")
            << (playingA + QStringList{"stop", "volume 30", "now time=5400", "done 0"})
            << "Stopped media=1 time=-1 volume=30";
        // Expectations end one by one. "done 1" confirms the stop, but the volume is command 2, so
        // 30 is shown although the snapshot still reads 80.
        QTest::newRow("the stop done, the volume not yet")
            << (playingA + QStringList{"stop", "volume 30", "now state=Stopped", "now playing=0",
                                       "now time=-1", "now seekable=0", "done 1"})
            << "Stopped media=1 time=-1 volume=30";
        QTest::newRow("both done: the engine's reading")
            << (playingA + QStringList{"stop", "volume 30", "now state=Stopped", "now playing=0",
                                       "now time=-1", "now seekable=0", "now volume=30",
                                       "done 2"})
            << "Stopped media=1 time=-1 volume=30";
        // Time follows the same rule as state: the snapshot's 5100 is older than command 1, so the
        // target 9000 wins over it.
        QTest::newRow("a seek shows its target until the engine has it")
            << (playingA + QStringList{"seek 9000", "now time=5100", "done 0"})
            << "Playing playing media=1 time=9000 seekable volume=80";
        QTest::newRow("then the engine's time")
            << (playingA + QStringList{"seek 9000", "now time=9040", "done 1"})
            << "Playing playing media=1 time=9040 seekable volume=80";
        // A pending volume does not stand in for a missing one: the snapshot holds none, so 30 is
        // left out even though its command is unconfirmed.
        QTest::newRow("without an audio output there is no volume to show")
            << QStringList{"now volume=none", "volume 30"} << "Stopped media=0 time=-1";
        QTest::newRow("play of a stopped media opens it")
            << QStringList{"now media=1", "now state=Stopped", "play"}
            << "Opening media=1 time=-1";
        // The snapshot's time of 20 survives, which shows that play did not restart the opening: a
        // play that opens a stopped media answers with -1.
        QTest::newRow("play while it opens changes nothing")
            << QStringList{"now media=1", "now state=Opening", "now time=20", "play"}
            << "Opening media=1 time=20";
    }

    void answersBetweenCommandAndSnapshot()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, answer);

        PlayerExpectations expected;
        EngineSnapshot engine;   // what the engine reads now
        EngineSnapshot snapshot; // what it last published
        std::uint64_t serial = 0;
        for (const QString& step : steps) {
            // The verb ends at the first space and the rest is the argument, which is empty for
            // steps such as "pause".
            const QString verb = step.section(' ', 0, 0);
            const QString arg = step.section(' ', 1);
            if (verb == "now") {
                const QString field = arg.section('=', 0, 0);
                const QString value = arg.section('=', 1);
                if (field == "state")
                    engine.state = stateNamed(value);
                else if (field == "playing")
                    engine.playing = value == "1";
                else if (field == "time")
                    engine.timeMs = value.toLongLong();
                else if (field == "media")
                    engine.mediaSerial = value.toULongLong();
                else if (field == "seekable")
                    engine.seekable = value == "1";
                else if (field == "volume")
                    engine.volume = value == "none" ? std::nullopt : std::optional<int>(value.toInt());
                // Until "done", the engine's readings are not published; the first "now"s set
                // the scene before any command.
                if (serial == 0)
                    snapshot = engine;
            } else if (verb == "done") {
                // The copy has to come first, since it replaces the whole snapshot, its serial
                // included. The serial comes from the row and not from the counter, so a row can
                // deliver a snapshot older than the latest command.
                snapshot = engine;
                snapshot.commandSerial = arg.toULongLong();
            } else if (verb == "setMedia") {
                // Two separate numberings meet here: the argument identifies the media, the
                // counter identifies the command.
                expected.mediaSet(arg.toULongLong(), ++serial);
            } else if (verb == "play") {
                // Play, pause and stop are given the last published snapshot, not the engine's
                // current reading, because the main thread knows no more than that when it gives a
                // command.
                expected.played(snapshot, ++serial);
            } else if (verb == "pause") {
                expected.paused(snapshot, ++serial);
            } else if (verb == "stop") {
                expected.stopped(snapshot, ++serial);
            } else if (verb == "seek") {
                expected.timeSet(arg.toLongLong(), ++serial);
            } else if (verb == "volume") {
                expected.volumeSet(arg.toInt(), ++serial);
            } else {
                // QFAIL also returns from the test function, so a misspelt verb ends the row here.
                QFAIL(qPrintable("unknown step " + step));
            }
        }

        // State, playing and media serial come as one answer. Time, seekability and volume are
        // asked for separately below, all against the same last snapshot.
        const engine::ExpectedTransport transport = expected.transportOf(snapshot);
        QStringList parts{nameOf(transport.state)};
        if (transport.playing)
            parts << "playing";
        parts << QStringLiteral("media=%1").arg(transport.mediaSerial)
              << QStringLiteral("time=%1").arg(expected.timeMs(snapshot));
        // False and missing values add no word, so a row also checks their absence by leaving them
        // out.
        if (expected.isSeekable(snapshot))
            parts << "seekable";
        if (const std::optional<int> volume = expected.volume(snapshot))
            parts << QStringLiteral("volume=%1").arg(*volume);
        // The comparison is of whole strings, so a row must list its parts in the order they are
        // added above.
        QCOMPARE(parts.join(' '), answer);
    }

    // What the engine thread publishes of libVLC's state after a play, pause or resume, which
    // libVLC's input thread takes up later. Steps: "ask S" (a pause: Paused, a resume: Playing,
    // a new input: Opening), "clear" (a stop or a new media), "at MS" (the time since the first
    // step), "read S" (what libVLC says now; each read adds what is published to the answer).
    void publishedWhileLibvlcCatchesUp_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("published");

        QTest::newRow("nothing asked: libVLC's reading")
            << QStringList{"read Playing", "read Paused"} << "Playing Paused";
        // Neither Playing nor Buffering answers a pause, so both are published as Paused until
        // libVLC says so itself.
        QTest::newRow("a pause not taken up yet")
            << QStringList{"ask Paused", "read Playing", "read Buffering", "read Paused"}
            << "Paused Paused Paused";
        QTest::newRow("a resume not taken up yet")
            << QStringList{"ask Playing", "read Paused", "read Playing"} << "Playing Playing";
        // The first Playing matches what was asked last but may date from before both commands. It
        // therefore does not end the wait, and the Paused read after it is still published as
        // Playing.
        QTest::newRow("pause and resume, libVLC between the two")
            << QStringList{"ask Paused", "ask Playing", "read Playing", "read Paused",
                           "read Playing"}
            << "Playing Playing Playing";
        QTest::newRow("pause, resume, pause, libVLC one behind each time")
            << QStringList{"ask Paused", "read Playing", "ask Playing", "read Paused",
                           "ask Paused", "read Paused", "read Playing", "read Paused"}
            << "Paused Playing Paused Paused Paused";
        // Stopped is published as it is and ends the wait for the pause: the Opening and Playing
        // after it come through unchanged.
        QTest::newRow("a media that cannot pause stops instead")
            << QStringList{"ask Paused", "read Stopped", "read Opening", "read Playing"}
            << "Stopped Opening Playing";
        QTest::newRow("the end comes before the pause is taken up")
            << QStringList{"ask Paused", "read Ended"} << "Ended";
        // The wait lasts 5000 ms from the ask: at 4999 Playing is still hidden behind Paused, at
        // 5000 it is published.
        QTest::newRow("a command libVLC dropped shows once the wait is over")
            << QStringList{"ask Paused", "at 4999", "read Playing", "at 5000", "read Playing"}
            << "Paused Playing";
        // Here Stopped is taken as a leftover from before the new input and hidden, while after a
        // pause it is accepted.
        QTest::newRow("a new input not started yet")
            << QStringList{"ask Opening", "read Stopped", "read Opening", "read Playing"}
            << "Opening Opening Playing";
        // Playing is beyond Opening, so the wait is over and the later Stopped is believed.
        QTest::newRow("a new input that has moved on ends the wait")
            << QStringList{"ask Opening", "read Playing", "read Stopped"} << "Playing Stopped";
        QTest::newRow("a file that fails at once")
            << QStringList{"ask Opening", "read Error", "read Stopped"} << "Error Stopped";
        QTest::newRow("a stop or a new media ends the wait")
            << QStringList{"ask Paused", "clear", "read Playing"} << "Playing";
    }

    void publishedWhileLibvlcCatchesUp()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, published);

        engine::PendingTransport pending;
        // Time is passed in rather than slept through. "at" counts from this start, not from the
        // previous step, and steps without an "at" between them share one instant.
        const auto start = engine::PendingTransport::Clock::now();
        auto now = start;
        QStringList answer;
        for (const QString& step : steps) {
            const QString verb = step.section(' ', 0, 0);
            const QString arg = step.section(' ', 1);
            if (verb == "ask")
                pending.asked(stateNamed(arg), now);
            else if (verb == "clear")
                pending.clear();
            else if (verb == "at")
                now = start + std::chrono::milliseconds(arg.toInt());
            else if (verb == "read")
                answer << nameOf(pending.stateFor(stateNamed(arg), now));
            else
                QFAIL(qPrintable("unknown step " + step));
        }
        QCOMPARE(answer.join(' '), published);
    }
};

// The tests need no windows, so a core application is enough. The class is defined in this source
// file, which is why its generated moc code is included after it.
QTEST_GUILESS_MAIN(EngineExpectationsTest)
#include "tst_engineexpectations.moc"

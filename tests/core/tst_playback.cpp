/*
 * Plays generated audio and video through PlayerStore on a real engine and checks that status,
 * times, errors, playlist position and volume agree with what was asked. A test adds files with
 * playback on, then waits on conditions; those waits run the event loop, which is how ticks and
 * engine events reach the store. Where a wrong state could last only a moment, a lambda on the
 * store's signals notes it in a list that is compared later. Other checks read the engine player
 * directly, or hold the event loop back on purpose, to tell the store's view from the engine's.
 */
#include "core/playerstore.h"
#include "support/testmedia.h"

#include <QTest>
#include <QThread>

// The store against real libVLC on generated media, with audio going to the rig's null sink.
namespace {

// Milliseconds, the upper limit of a single wait and not an expected duration: a wait ends as soon
// as its condition holds. Tests that sit through whole files multiply it, so 3 * timeout allows 60
// s.
constexpr int timeout = 20000;

// Empty when no item is current, so a comparison with a file name then simply fails. Items are
// told apart by name here, which works because the lists in these tests hold no file twice.
QString currentName(const PlayerStore& store)
{
    const auto current = store.playlist().currentItem();
    return current ? current->url.fileName() : QString();
}

// Counts store refreshes by their elapsed writes, so a test can let time pass by ticks.
class TickCounter : public QObject {
public:
    explicit TickCounter(PlayerStore& store)
    {
        // The counter is also the context object, so the connection ends when the counter is
        // destroyed and the captured pointer is not used after that.
        connect(&store, &PlayerStore::elapsedChanged, this, [this] { ++ticks; });
    }
    int ticks = 0;
};

} // namespace

// Qt Test runs a slot once for each row that the slot of the same name ending in _data adds. Each
// test builds its own store, so no playlist, volume or error carries over from one row or test to
// the next.
class PlaybackTest : public QObject {
    Q_OBJECT
private slots:
    void everySampleStartsPlaying_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("video");
        for (const char* name :
             {"video.mp4", "video.webm", "video.mkv", "video.mov", "video.avi", "video.ogv"})
            QTest::newRow(name) << QString::fromLatin1(name) << true;
        for (const char* name :
             {"audio.mp3", "audio.flac", "audio.ogg", "audio.wav", "audio.opus", "audio.m4a"})
            QTest::newRow(name) << QString::fromLatin1(name) << false;
    }
    void everySampleStartsPlaying()
    {
        QFETCH(QString, file);
        QFETCH(bool, video);
        PlayerStore store(false);
        store.add({testMediaUrl(file)}, true);
        QTRY_VERIFY_WITH_TIMEOUT(
            store.isPlaying() && store.status() == QStringLiteral("Reproduciendo"), timeout);
        QVERIFY(!store.isLoading());
        // The length is waited for separately, since playing does not imply that it is known yet.
        // Samples therefore have to last more than 2 s.
        QTRY_VERIFY_WITH_TIMEOUT(store.duration() > 2, timeout);
        // A picture may show up after playback has begun, so it is waited for. For a song there is
        // nothing to wait for, and the absence is checked once, after the length has become known.
        if (video)
            QTRY_VERIFY_WITH_TIMEOUT(store.hasVideo(), timeout);
        else
            QVERIFY(!store.hasVideo());
        QVERIFY(!store.error());
        store.stop();
        // Compared without a wait: stop() has to leave the new status in place before it returns.
        QCOMPARE(store.status(), QStringLiteral("Detenido"));
        QVERIFY(!store.isPlaying() && !store.hasVideo());
    }

    void pauseResumeAndSeek()
    {
        PlayerStore store(false);
        store.add({testMediaUrl(QStringLiteral("seek.mp4"))}, true);
        QTRY_VERIFY_WITH_TIMEOUT(store.isPlaying() && store.isSeekable(), timeout);

        store.togglePlay();
        QTRY_COMPARE_WITH_TIMEOUT(store.status(), QStringLiteral("En pausa"), timeout);
        QVERIFY(!store.isPlaying());

        store.togglePlay();
        QTRY_COMPARE_WITH_TIMEOUT(store.status(), QStringLiteral("Reproduciendo"), timeout);
        // The status alone would not show that time moves again. If playback resumes at 0.8 s, the
        // store has to get past 1.1 s.
        const double resumedAt = store.elapsed();
        QTRY_VERIFY2_WITH_TIMEOUT(
            store.elapsed() > resumedAt + 0.3,
            qPrintable(QStringLiteral("resumed at %1, now %2, %3, engine state %4, playing %5")
                           .arg(resumedAt)
                           .arg(store.elapsed())
                           .arg(store.status())
                           .arg(int(store.enginePlayer().state()))
                           .arg(store.enginePlayer().isPlaying())),
            timeout);

        store.seek(3.0);
        // The store shows the target at once, before the engine has had time to move. The next two
        // waits check that the engine really goes there (in milliseconds, with 100 ms of slack for
        // landing early) and that the store then follows it in seconds, without falling back to
        // the old position or jumping to 6 s or more.
        QCOMPARE(store.elapsed(), 3.0);
        QTRY_VERIFY_WITH_TIMEOUT(store.enginePlayer().timeMs() >= 2900, timeout);
        QTRY_VERIFY_WITH_TIMEOUT(store.elapsed() >= 2.9 && store.elapsed() < 6, timeout);
        store.stop();
    }

    // What the user asked for shows at once and stays, however soon the next command comes:
    // libVLC carries a pause or a resume out on its input thread a little later, and until
    // then it still reads as before.
    void aPauseOrAResumeIsNeverUndone_data()
    {
        QTest::addColumn<QString>("file");
        // -1: as soon as the engine has carried the command out, before libVLC's input thread
        // has (its state changes some 0.1 to 20 ms later).
        QTest::addColumn<int>("everyMs");
        QTest::newRow("video, once the engine has it") << QStringLiteral("seek.mp4") << -1;
        // Zero still runs the event loop once between two toggles, so events already waiting are
        // handled.
        QTest::newRow("video, at once") << QStringLiteral("seek.mp4") << 0;
        QTest::newRow("video, every 30 ms") << QStringLiteral("seek.mp4") << 30;
        QTest::newRow("video, every 300 ms") << QStringLiteral("seek.mp4") << 300;
        QTest::newRow("song, once the engine has it") << QStringLiteral("audio.mp3") << -1;
    }
    void aPauseOrAResumeIsNeverUndone()
    {
        QFETCH(QString, file);
        QFETCH(int, everyMs);
        PlayerStore store(false);
        store.add({testMediaUrl(file)}, true);
        QTRY_VERIFY_WITH_TIMEOUT(store.isPlaying() && store.elapsed() > 0.2, timeout);
        QStringList wrong;
        // What the last toggle asked for. The lambda below holds it by reference and compares it
        // with the store at each signal, keeping ten entries at most so that a failure stays
        // readable.
        bool wanted = true;
        const auto check = [&] {
            if (store.isPlaying() != wanted && wrong.size() < 10)
                wrong << QStringLiteral("at %1 s, after %2: isPlaying %3, status %4")
                             .arg(store.elapsed())
                             .arg(wanted ? QStringLiteral("resume") : QStringLiteral("pause"))
                             .arg(store.isPlaying())
                             .arg(store.status());
        };
        connect(&store, &PlayerStore::isPlayingChanged, this, check);
        // Status changes are checked too, so a wrong isPlaying is noticed even at a moment when
        // its own signal is not sent.
        connect(&store, &PlayerStore::statusChanged, this, check);
        for (int i = 0; i < 10; ++i) {
            // Flipped before the call, because the store may send its signals from inside
            // togglePlay(); flipped afterwards, a correct change would be noted as wrong. From
            // true, the first round gives false and the tenth gives true again.
            wanted = !wanted;
            store.togglePlay();
            QCOMPARE(store.isPlaying(), wanted);
            if (everyMs < 0)
                QVERIFY(store.enginePlayer().waitForCommands(std::chrono::milliseconds(timeout)));
            else
                QTest::qWait(everyMs);
        }
        // An even number of toggles: it plays again, for real (its time moves on).
        QVERIFY(wanted);
        const double resumedAt = store.elapsed();
        QTRY_VERIFY_WITH_TIMEOUT(store.elapsed() > resumedAt + 0.5, timeout);
        QCOMPARE(store.status(), QStringLiteral("Reproduciendo"));
        // The lambda refers to locals that are destroyed before the store, and stop() below makes
        // isPlaying false while a resume is still wanted, so the checks end here.
        disconnect(&store, nullptr, this, nullptr);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
        store.stop();
    }

    // Between two files the store says the next one is opening until it plays: libVLC starts
    // a new input on a thread of its own, and until that thread says "opening" the player
    // reads as stopped. Looking stopped for a moment, it let the full-screen controls back
    // and hid the loading indicator.
    void aSwitchNeverLooksStopped_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("video to video") << QStringLiteral("seek.mp4") << QStringLiteral("video.mkv");
        QTest::newRow("song to video") << QStringLiteral("audio.mp3") << QStringLiteral("seek.mp4");
        QTest::newRow("video to song") << QStringLiteral("seek.mp4") << QStringLiteral("audio.ogg");
    }
    void aSwitchNeverLooksStopped()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        PlayerStore store(false);
        store.add({testMediaUrl(first), testMediaUrl(second)}, true);
        QStringList wrong;
        // During a switch at least one of three things must hold: playing, loading, or an error to
        // show. It runs only when a signal arrives, so it judges the states the store announces.
        const auto check = [&] {
            if (!store.isPlaying() && !store.isLoading() && !store.error() && wrong.size() < 10)
                wrong << QStringLiteral("%1: neither playing nor loading, status %2")
                             .arg(currentName(store), store.status());
        };
        // With two items the rounds alternate: round 0 goes on with next(), round 1 finds no next
        // item and plays the first again. Six rounds give three switches in each direction.
        for (int i = 0; i < 6; ++i) {
            QTRY_VERIFY_WITH_TIMEOUT(store.isPlaying() && store.elapsed() > 0.1, timeout);
            // Connected only once the current file is playing and cut at the end of the round, so
            // neither the first opening nor the final stop() is judged.
            const auto watchPlaying = connect(&store, &PlayerStore::isPlayingChanged, this, check);
            const auto watchLoading = connect(&store, &PlayerStore::isLoadingChanged, this, check);
            if (store.playlist().nextID().isNull())
                store.play(store.playlist().items.first().id);
            else
                store.next();
            // What the store reads once the engine has carried the switch out, before libVLC's
            // new input has said anything.
            QVERIFY(store.enginePlayer().waitForCommands(std::chrono::milliseconds(timeout)));
            // Reads the engine at this very moment instead of leaving it to the next tick. If the
            // store took the engine's stopped state at face value, its signals would run the check
            // above.
            store.refresh();
            QTRY_VERIFY_WITH_TIMEOUT(store.isPlaying(), timeout);
            disconnect(watchPlaying);
            disconnect(watchLoading);
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
        store.stop();
    }

    void theEndOfTheLastItemStaysFinished()
    {
        PlayerStore store(false);
        store.add({testMediaUrl(QStringLiteral("audio.wav"))}, true);
        QTRY_COMPARE_WITH_TIMEOUT(store.status(), QStringLiteral("Finalizado"), timeout);
        QVERIFY(store.duration() > 2);
        // At the end the elapsed time has to equal the length exactly, not stay at the last time
        // the engine reported.
        QCOMPARE(store.elapsed(), store.duration());

        // libVLC sends a Stopped of its own after EndReached; ticks keep coming meanwhile.
        QStringList laterStatuses;
        QList<double> laterElapsed;
        connect(&store, &PlayerStore::statusChanged, this,
                [&] { laterStatuses << store.status(); });
        connect(&store, &PlayerStore::elapsedChanged, this,
                [&] { laterElapsed << store.elapsed(); });
        TickCounter ticks(store);
        // Whichever comes first is enough: twenty ticks, or the engine reading as stopped. The
        // second wait adds five more ticks unless the engine has stopped by then.
        QTRY_VERIFY_WITH_TIMEOUT(
            ticks.ticks >= 20 || store.enginePlayer().state() == engine::PlayerState::Stopped, timeout);
        const int seen = ticks.ticks;
        QTRY_VERIFY_WITH_TIMEOUT(ticks.ticks >= seen + 5 ||
                                     store.enginePlayer().state() == engine::PlayerState::Stopped,
                                 timeout);
        // The engine's state can change before its event has been handled here, so one more pass
        // of the event loop delivers what is already queued.
        QTest::qWait(0);
        // The status may be announced again, but only with the same text; no announcement at all
        // passes too.
        for (const QString& status : laterStatuses)
            QCOMPARE(status, QStringLiteral("Finalizado"));
        QCOMPARE(store.status(), QStringLiteral("Finalizado"));
        QCOMPARE(store.elapsed(), store.duration());
        QVERIFY(!store.isPlaying());
        QVERIFY(!store.error());
    }

    void aListPlaysThroughOnItsOwn()
    {
        PlayerStore store(false);
        QStringList played;
        connect(&store, &PlayerStore::statusChanged, this, [&] {
            // A file is listed when it starts opening. Repeated announcements for the same file
            // collapse into one entry, so the final comparison checks the order and that no file
            // was skipped.
            if (store.status() == QStringLiteral("Abriendo…") &&
                (played.isEmpty() || played.last() != currentName(store)))
                played << currentName(store);
        });
        store.add({testMediaUrl(QStringLiteral("audio.wav")),
                   testMediaUrl(QStringLiteral("audio.ogg")),
                   testMediaUrl(QStringLiteral("audio.mp3"))},
                  true);
        QTRY_VERIFY_WITH_TIMEOUT(currentName(store) == QStringLiteral("audio.mp3") &&
                                     store.status() == QStringLiteral("Finalizado"),
                                 3 * timeout);
        // Ten ticks after the end give the store the chance to wrap round to the first file or
        // change its status, which the comparisons below would show.
        TickCounter ticks(store);
        QTRY_VERIFY_WITH_TIMEOUT(ticks.ticks >= 10, timeout);
        QCOMPARE(played, (QStringList{"audio.wav", "audio.ogg", "audio.mp3"}));
        QCOMPARE(store.status(), QStringLiteral("Finalizado"));
        QCOMPARE(store.playlist().currentID, store.playlist().items.last().id);
    }

    void brokenFilesFailOnceWithoutAdvancing_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("message");
        QTest::newRow("random bytes")
            << "invalid.mp4"
            << "El archivo no contiene ninguna pista de audio o vídeo que se pueda reproducir.";
        QTest::newRow("empty file")
            << "empty.mp4"
            << "No se puede reproducir «empty.mp4». Comprueba que el archivo existe, no está "
               "dañado y no tiene protección DRM. Puedes elegir otro elemento de la lista.";
    }
    void brokenFilesFailOnceWithoutAdvancing()
    {
        QFETCH(QString, file);
        QFETCH(QString, message);
        PlayerStore store(false);
        QStringList messages;
        // Connected before the file is added so that the first message is not missed. Clearing the
        // error sends the signal too, and the condition leaves that out.
        connect(&store, &PlayerStore::errorChanged, this, [&] {
            if (store.error())
                messages << *store.error();
        });
        // The second file is playable on purpose: if a failure moved the list on, the current name
        // would become audio.wav.
        store.add({testMediaUrl(file), testMediaUrl(QStringLiteral("audio.wav"))}, true);
        QTRY_COMPARE_WITH_TIMEOUT(store.status(), QStringLiteral("No se pudo reproducir"), timeout);
        TickCounter ticks(store);
        QTRY_VERIFY_WITH_TIMEOUT(ticks.ticks >= 10, timeout);
        QCOMPARE(messages, QStringList{message});
        QCOMPARE(currentName(store), file);
        QCOMPARE(store.status(), QStringLiteral("No se pudo reproducir"));
        QVERIFY(!store.isPlaying() && !store.isLoading());

        // A dismissed message does not come back for the same media.
        store.setError(std::nullopt);
        const int seen = ticks.ticks;
        QTRY_VERIFY_WITH_TIMEOUT(ticks.ticks >= seen + 5, timeout);
        QVERIFY(!store.error());
    }

    void anEventOfAReplacedMediaIsDropped()
    {
        PlayerStore store(false);
        store.invalidateTimer(); // only engine events may move the store here
        store.add(
            {testMediaUrl(QStringLiteral("empty.mp4")), testMediaUrl(QStringLiteral("seek.mp4"))},
            true);
        // Let libVLC fail on the empty file and post its error event, without handling it.
        QDeadlineTimer deadline(timeout);
        // Sleeps instead of using a QTRY wait, which would run the event loop and hand the error
        // to the store too early. The engine's state is read directly, so the loop can see the
        // failure while its event stays queued.
        while (store.enginePlayer().state() != engine::PlayerState::Ended && !deadline.hasExpired())
            QThread::msleep(5);
        QCOMPARE(store.enginePlayer().state(), engine::PlayerState::Ended);
        QThread::msleep(50);

        store.next(); // replaces the media before the error event reaches the store
        // This wait is the first to run the event loop, so the old error event arrives now, when
        // seek.mp4 is already the current media. It must not raise an error or stop the new file.
        QTRY_VERIFY_WITH_TIMEOUT(store.isPlaying(), timeout);
        QVERIFY(!store.error());
        QCOMPARE(currentName(store), QStringLiteral("seek.mp4"));
        store.stop();
    }

    void volumeAndMuteReachTheEngine()
    {
        PlayerStore store(false);
        store.add({testMediaUrl(QStringLiteral("seek.mp4"))}, true);
        QTRY_VERIFY_WITH_TIMEOUT(store.isPlaying(), timeout);
        // The fraction is cut off, not rounded: 37.9 has to reach the engine as 37, not 38.
        store.setVolume(37.9);
        QTRY_COMPARE_WITH_TIMEOUT(store.enginePlayer().audioVolume().value_or(-1), 37, timeout);
        store.setMuted(true);
        // The fallback is the opposite of the awaited value, here and in the next wait, so an
        // engine that gives no answer yet does not count as done.
        QTRY_COMPARE_WITH_TIMEOUT(store.enginePlayer().isAudioMuted().value_or(false), true, timeout);
        store.setMuted(false);
        QTRY_COMPARE_WITH_TIMEOUT(store.enginePlayer().isAudioMuted().value_or(true), false, timeout);
        store.stop();
    }

    void volumeAndMuteHoldForEveryMedia()
    {
        PlayerStore store(false);
        // Set before there is any media, so the values have to be kept and applied to files that
        // open later.
        store.setVolume(37);
        store.setMuted(true);
        store.add({testMediaUrl(QStringLiteral("audio.wav")),
                   testMediaUrl(QStringLiteral("video.mp4")),
                   testMediaUrl(QStringLiteral("audio.ogg"))},
                  true);
        // Nothing calls next(): the test waits for items 1 and 2 to come up by themselves. The
        // doubled limit, 40 s, covers the rest of the file before as well as the start of the new
        // one.
        for (int index : {1, 2}) {
            const QUuid id = store.playlist().items.at(index).id;
            QTRY_VERIFY_WITH_TIMEOUT(store.playlist().currentID == id && store.isPlaying(),
                                     2 * timeout);
            // An empty optional equals neither 37 nor true, so the wait goes on until the engine
            // reports both values.
            QTRY_VERIFY_WITH_TIMEOUT(store.enginePlayer().audioVolume() == 37 &&
                                         store.enginePlayer().isAudioMuted() == true,
                                     timeout);
        }
        store.stop();
    }
};

// A QCoreApplication without a GUI is enough here, as it provides the event loop that the waits,
// ticks and queued events depend on.
QTEST_GUILESS_MAIN(PlaybackTest)
#include "tst_playback.moc"

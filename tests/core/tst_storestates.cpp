/*
 * Plays scripted scenarios through a real PlayerStore whose engine is a FakePlayer, then checks
 * what the store publishes. eventSequences_data supplies the rows, and eventSequences turns each
 * step into a store call, a change to the fake's fields or an engine event, pumping the event loop
 * after every step. Changing the fake's fields sends nothing by itself: the store picks the values
 * up at a later event or tick, so the order of steps within a row matters. The remaining tests
 * read the fake's fields and call log directly, to check start-up options, volume and the order of
 * calls around the video window.
 */
#include "core/playerstore.h"
#include "support/fakeplayer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The store's state machine against a scripted engine: each row is a sequence of steps
// (store operations and engine events) and the published fields it must end with.
//
// Steps: "add a b c" (files a.mp4 … with autoplay), "event STATE", "stale STATE" (an event
// of the media played before the current one), "state STATE" (the engine's state moves on,
// its event still on the way), "late STATE" (an event of the current media read before the
// engine's state moved on), "tick", "length MS", "time MS", "seekable",
// "video", "decoded VIDEO AUDIO", "finish" (the engine is done with the media: Ended, counters
// final), "toggle", "next", "previous", "stop", "remove" (the selection), "dismiss" (the
// alert), "engine fails TEXT" (before the store is made).
namespace {

using engine::PlayerState;

// A name outside the table gives Stopped and no failure, so a state misspelled in a row behaves
// like a Stopped step, whereas an unknown verb fails the test.
PlayerState stateNamed(const QString& name)
{
    // Static, so the table is built at the first call and reused by later steps.
    static const QHash<QString, PlayerState> states{
        {"Stopped", PlayerState::Stopped}, {"Opening", PlayerState::Opening},
        {"Buffering", PlayerState::Buffering}, {"Ended", PlayerState::Ended},
        {"Error", PlayerState::Error},     {"Playing", PlayerState::Playing},
        {"Paused", PlayerState::Paused},
    };
    return states.value(name, PlayerState::Stopped);
}

// Expected alert for a file that cannot be played. The name carries its extension, as in
// cannotPlay("a.mp4"), and the whole text is compared, so rewording the alert in the store means
// changing it here too.
QString cannotPlay(const QString& name)
{
    return QStringLiteral("No se puede reproducir «%1». Comprueba que el archivo existe, no está "
                          "dañado y no tiene protección DRM. Puedes elegir otro elemento de la "
                          "lista.")
        .arg(name);
}

// Expected when the engine finishes a media with both decoded counters still at zero, as opposed
// to an Error event, which gives the cannotPlay text.
const QString noTracks =
    QStringLiteral("El archivo no contiene ninguna pista de audio o vídeo que se pueda reproducir.");

// Joins the flags in a fixed order, so a row must write "playing,seekable,video" and not another
// order. No flag set gives an empty string.
QString flagsOf(const PlayerStore& store)
{
    QStringList flags;
    if (store.isPlaying())
        flags << "playing";
    if (store.isLoading())
        flags << "loading";
    if (store.isSeekable())
        flags << "seekable";
    if (store.hasVideo())
        flags << "video";
    return flags.join(',');
}

} // namespace

// Each row and each test builds its own store and engine; the folder of media files is the one
// thing they share.
class StoreStatesTest : public QObject {
    Q_OBJECT
private slots:
    // A failure here makes Qt Test skip the remaining tests, which could not create their files.
    void initTestCase() { QVERIFY(dir_.isValid()); }

    void eventSequences_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("status");
        // Base name of the selected item: eventSequences appends ".mp4" before comparing.
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("flags");
        // Elapsed and duration are in seconds, while the "time" and "length" steps give
        // milliseconds.
        QTest::addColumn<double>("elapsed");
        QTest::addColumn<double>("duration");
        // Every message raised during the row, in order, including those dismissed since; not just
        // the one standing at the end.
        QTest::addColumn<QStringList>("errors");
        QTest::addColumn<int>("mediaGiven"); // media items handed to the engine

        const QString opening = QStringLiteral("Abriendo…");
        const QString playing = QStringLiteral("Reproduciendo");
        const QString failed = QStringLiteral("No se pudo reproducir");
        const QString finished = QStringLiteral("Finalizado");
        const QStringList none;

        // One media from opening to playing.
        QTest::newRow("play opens the item")
            << QStringList{"add a b"} << opening << "a" << "loading" << 0.0 << 0.0 << none << 1;
        QTest::newRow("opening event")
            << QStringList{"add a", "event Opening"} << opening << "a" << "loading" << 0.0 << 0.0
            << none << 1;
        QTest::newRow("buffering before playing")
            << QStringList{"add a", "event Buffering"} << QStringLiteral("Cargando…") << "a"
            << "loading" << 0.0 << 0.0 << none << 1;
        // Buffering counts as loading only before playback: after Playing, the status and the
        // playing flag both stay.
        QTest::newRow("buffering while playing")
            << QStringList{"add a", "event Playing", "event Buffering"} << playing << "a"
            << "playing" << 0.0 << 0.0 << none << 1;
        // The values are set while the media is opening and published when Playing arrives: 1200
        // ms becomes 1.2 and 5000 ms becomes 5.0.
        QTest::newRow("playing copies the engine's values")
            << QStringList{"add a", "length 5000", "time 1200", "seekable", "video",
                           "event Playing"}
            << playing << "a" << "playing,seekable,video" << 1.2 << 5.0 << none << 1;
        // Elapsed is capped at the duration: 3102 ms against a length of 3065 ms is published as
        // 3.065, so the position cannot pass the end.
        QTest::newRow("a time past the length shows the length")
            << QStringList{"add a", "length 3065", "time 3102", "event Playing"} << playing
            << "a" << "playing" << 3.065 << 3.065 << none << 1;
        // libVLC answers -1 when it has no time or length; neither may reach the published fields
        // as a negative number.
        QTest::newRow("a time below 0 shows 0")
            << QStringList{"add a", "time -1", "length -1", "event Playing"} << playing << "a"
            << "playing" << 0.0 << 0.0 << none << 1;
        QTest::newRow("paused")
            << QStringList{"add a", "event Playing", "event Paused"}
            << QStringLiteral("En pausa") << "a" << "" << 0.0 << 0.0 << none << 1;
        // Events reach the store after the state they were read in may have moved on.
        QTest::newRow("an opening event after a quick failure was seen")
            << QStringList{"add a", "state Error", "tick", "late Opening"} << failed << "a"
            << "" << 0.0 << 0.0 << QStringList{cannotPlay("a.mp4")} << 1;
        // The tick has already read Playing from the engine, so the older Opening must not bring
        // the loading flag back.
        QTest::newRow("an opening event after playing was seen")
            << QStringList{"add a", "state Playing", "tick", "late Opening"} << playing << "a"
            << "playing" << 0.0 << 0.0 << none << 1;
        // The state carried by the event decides, not the one the engine has by now. Reading Ended
        // from the engine instead would lose the failure and its message.
        QTest::newRow("a failure event after the engine moved on to the end")
            << QStringList{"add a", "state Ended", "late Error"} << failed << "a" << ""
            << 0.0 << 0.0 << QStringList{cannotPlay("a.mp4")} << 1;

        // The end of a media.
        QTest::newRow("the end plays the next item once")
            << QStringList{"add a b", "decoded 5 5", "event Ended", "stale Ended", "tick"}
            << opening << "b" << "" << 0.0 << 0.0 << none << 2;
        // The end moves elapsed from 2.95 to the full 3.0. The second Ended and the Stopped that
        // follows must neither change the status nor hand over another media.
        QTest::newRow("the end of the last item stays")
            << QStringList{"add a", "length 3000", "time 2950", "decoded 1 1", "event Ended",
                           "tick", "event Ended", "event Stopped", "tick"}
            << finished << "a" << "" << 3.0 << 3.0 << none << 1;
        // The verdict waits for "finish": both counters are final and still 0, so it is a failure,
        // and b is not started.
        QTest::newRow("an end with nothing decoded is a failure")
            << QStringList{"add a b", "event Ended", "tick", "finish", "tick"} << failed << "a"
            << "" << 0.0 << 0.0 << QStringList{noTracks} << 1;
        // libVLC counts the last decoded frames after its end event: a file cut short that
        // decoded a frame or two once showed "no tracks", then "Finalizado" at the next tick.
        QTest::newRow("nothing decoded at the end is no verdict yet")
            << QStringList{"add a b", "event Ended", "tick"} << opening << "a" << "" << 0.0
            << 0.0 << none << 1;
        // Two audio frames arrive after Ended but before the counters are final, which is enough
        // for a normal end, so the store advances to b: two media given.
        QTest::newRow("frames counted after the end event: it ended")
            << QStringList{"add a b", "event Ended", "tick", "decoded 0 2", "finish"} << opening
            << "b" << "loading" << 0.0 << 0.0 << none << 2;
        // A single video frame, with no audio, is enough. The tick settles the end, and the later
        // finish must not judge it again.
        QTest::newRow("frames counted after the end event, seen by a tick")
            << QStringList{"add a", "event Ended", "decoded 1 0", "tick", "finish", "tick"}
            << finished << "a" << "" << 0.0 << 0.0 << none << 1;
        // The reverse order of the rows above: the failure is settled at "finish", so frames
        // counted afterwards neither turn it into an end nor advance to b.
        QTest::newRow("a failure at the end stays a failure")
            << QStringList{"add a b", "event Ended", "finish", "decoded 0 2", "tick",
                           "event Ended", "tick"}
            << failed << "a" << "" << 0.0 << 0.0 << QStringList{noTracks} << 1;

        // Errors.
        QTest::newRow("an error gives one message and no advance")
            << QStringList{"add a b", "event Error", "tick", "event Error"} << failed << "a" << ""
            << 0.0 << 0.0 << QStringList{cannotPlay("a.mp4")} << 1;
        // Four decoded frames of each kind would make the Ended sent by "finish" a normal end and
        // start b; the earlier Error has to win.
        QTest::newRow("an error stays an error when the engine ends the media")
            << QStringList{"add a b", "decoded 4 4", "event Playing", "event Error", "finish",
                           "tick", "event Ended", "tick"}
            << failed << "a" << "" << 0.0 << 0.0 << QStringList{cannotPlay("a.mp4")} << 1;
        // Dismissing clears the message but not the failed state, so a repeated Error is no new
        // failure and adds no second message.
        QTest::newRow("a dismissed message does not come back")
            << QStringList{"add a b", "event Error", "dismiss", "event Error", "tick"} << failed
            << "a" << "" << 0.0 << 0.0 << QStringList{cannotPlay("a.mp4")} << 1;
        // The engine's own text is shown unchanged, and no media is handed over: the count is 0
        // although two files were added.
        QTest::newRow("an engine that did not start says why")
            << QStringList{"engine fails libVLC no arrancó", "add a b"} << failed << "a" << ""
            << 0.0 << 0.0 << QStringList{"libVLC no arrancó"} << 0;

        // Events that belong to something else.
        QTest::newRow("an event of a replaced media is dropped")
            << QStringList{"add a b", "next", "stale Error", "stale Playing"} << opening << "b"
            << "loading" << 0.0 << 0.0 << none << 2;
        // The event comes from the media that was just stopped, so it must not revive the playing
        // state; the item stays selected.
        QTest::newRow("events after stop are dropped")
            << QStringList{"add a", "stop", "event Playing", "tick"} << QStringLiteral("Detenido")
            << "a" << "" << 0.0 << 0.0 << none << 1;

        // Moving through the list.
        QTest::newRow("previous at 3.0 s goes to the previous item")
            << QStringList{"add a b", "next", "seekable", "length 10000", "time 3000",
                           "event Playing", "previous"}
            << opening << "a" << "loading" << 0.0 << 0.0 << none << 3;
        // 3000 ms still counts as the start of the item and 3100 ms does not. Here the store seeks
        // to 0 within the same media: the count stays at 2 (a, then b) and playback goes on.
        QTest::newRow("previous at 3.1 s starts the item again")
            << QStringList{"add a b", "next", "seekable", "length 10000", "time 3100",
                           "event Playing", "previous"}
            << playing << "b" << "playing,seekable" << 0.0 << 10.0 << none << 2;
        // Without seeking the item cannot be rewound in place, so the same 3100 ms leads to a,
        // handed over as the third media.
        QTest::newRow("previous at 3.1 s without seeking goes back")
            << QStringList{"add a b", "next", "length 10000", "time 3100", "event Playing",
                           "previous"}
            << opening << "a" << "loading" << 0.0 << 0.0 << none << 3;
        // No item comes before a, so it is opened again, which makes a second media.
        QTest::newRow("previous on the first item restarts it")
            << QStringList{"add a b", "event Playing", "previous"} << opening << "a" << "loading"
            << 0.0 << 0.0 << none << 2;
        QTest::newRow("next on the last item does nothing")
            << QStringList{"add a", "event Playing", "next"} << playing << "a" << "playing" << 0.0
            << 0.0 << none << 1;

        // Play and pause.
        QTest::newRow("toggle pauses while playing")
            << QStringList{"add a", "event Playing", "toggle", "event Paused"}
            << QStringLiteral("En pausa") << "a" << "" << 0.0 << 0.0 << none << 1;
        QTest::newRow("toggle resumes while paused")
            << QStringList{"add a", "event Paused", "toggle", "event Playing"} << playing << "a"
            << "playing" << 0.0 << 0.0 << none << 1;
        // An ended media is not resumed: the same item is handed to the engine again, hence a
        // count of 2.
        QTest::newRow("toggle restarts after the end")
            << QStringList{"add a", "decoded 1 0", "event Ended", "toggle"} << opening << "a"
            << "" << 0.0 << 0.0 << none << 2;

        // Removing the selection.
        QTest::newRow("removing the current item while playing plays the next")
            << QStringList{"add a b c", "event Playing", "remove"} << opening << "b" << "loading"
            << 0.0 << 0.0 << none << 2;
        // The selection moves to b, but since nothing was playing, b is not handed to the engine.
        QTest::newRow("removing the current item while paused stops")
            << QStringList{"add a b", "event Playing", "event Paused", "remove"}
            << QStringLiteral("Detenido") << "b" << "" << 0.0 << 0.0 << none << 1;
    }

    // Runs one row from start to end; the published fields are compared once, after the last step.
    void eventSequences()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, status);
        QFETCH(QString, current);
        QFETCH(QString, flags);
        QFETCH(double, elapsed);
        QFETCH(double, duration);
        QFETCH(QStringList, errors);
        QFETCH(int, mediaGiven);

        QString startupError;
        // Handled apart because its text contains spaces: mid(13) drops "engine fails " and keeps
        // the rest whole. takeFirst removes the step, which the loop below would reject as
        // unknown.
        if (!steps.isEmpty() && steps.first().startsWith("engine fails "))
            startupError = steps.takeFirst().mid(13);

        // The factory writes the fake it makes into this pointer while the store is being
        // constructed, hence the check right after.
        FakePlayer* engine = nullptr;
        PlayerStore store(false, fakePlayerFactory(engine));
        QVERIFY(engine);
        engine->startupErrorText = startupError;
        store.invalidateTimer(); // ticks come from the steps only
        QStringList seenErrors;
        // Clearing the error also emits the signal, so empty values are skipped: "dismiss" leaves
        // the list as it was.
        connect(&store, &PlayerStore::errorChanged, this, [&] {
            if (store.error())
                seenErrors << *store.error();
        });

        for (const QString& step : steps) {
            const QStringList words = step.split(' ');
            const QString& verb = words.first();
            if (verb == "add") {
                QList<QUrl> urls;
                for (const QString& name : words.mid(1))
                    urls << fileNamed(name);
                // All the files go in one call, so the first one starts and the others wait in the
                // list.
                store.add(urls, true);
            } else if (verb == "event") {
                engine->report(stateNamed(words.at(1)));
            } else if (verb == "finish") {
                engine->finish();
            } else if (verb == "state") {
                engine->currentState = stateNamed(words.at(1));
                // The fake keeps its state and its playing flag apart, so both are set to agree.
                // No event is sent: the store learns of the change at a tick.
                engine->playing = engine->currentState == PlayerState::Playing;
            } else if (verb == "late") {
                engine->report(stateNamed(words.at(1)), engine->currentSerial());
            } else if (verb == "stale") {
                // Serials number the media handed to the engine, so one less than the current
                // serial names the media before it.
                engine->report(stateNamed(words.at(1)), engine->currentSerial() - 1);
            } else if (verb == "tick") {
                store.refresh();
            } else if (verb == "length") {
                // Length and counters belong to the current media, so these steps must follow an
                // "add"; the time belongs to the engine.
                engine->currentItem()->length = words.at(1).toLongLong();
            } else if (verb == "time") {
                engine->time = words.at(1).toLongLong();
            } else if (verb == "seekable") {
                engine->seekable = true;
            } else if (verb == "video") {
                engine->video = QSize(320, 240);
            } else if (verb == "decoded") {
                engine->currentItem()->stats.decodedVideo = words.at(1).toInt();
                engine->currentItem()->stats.decodedAudio = words.at(2).toInt();
            } else if (verb == "toggle") {
                store.togglePlay();
            } else if (verb == "next") {
                store.next();
            } else if (verb == "previous") {
                store.previous();
            } else if (verb == "stop") {
                store.stop();
            } else if (verb == "remove") {
                store.removeSelection();
            } else if (verb == "dismiss") {
                store.setError(std::nullopt);
            } else {
                QFAIL(qPrintable("unknown step " + step));
            }
            // Delivers whatever the step queued before the next step runs. Without it, a "tick"
            // could overtake the event written before it.
            QCoreApplication::processEvents();
        }

        QCOMPARE(store.status(), status);
        const auto item = store.playlist().currentItem();
        // With no current item the name is "-", which cannot equal a name ending in ".mp4", so the
        // row fails with a readable message.
        QCOMPARE(item ? item->url.fileName() : QStringLiteral("-"), current + ".mp4");
        QCOMPARE(flagsOf(store), flags);
        QCOMPARE(store.elapsed(), elapsed);
        QCOMPARE(store.duration(), duration);
        QCOMPARE(seenErrors, errors);
        // Counts log entries containing "setMedia", such as "setMedia a.mp4", which shows an item
        // that was opened twice or never.
        QCOMPARE(engine->calls.filter(QStringLiteral("setMedia")).size(), mediaGiven);
    }

    void theEngineStartsWithTheFixedOptionsAndTheVolume()
    {
        FakePlayer* engine = nullptr;
        PlayerStore store(false, fakePlayerFactory(engine));
        // Lists are compared in order, so adding or moving an option in the store needs the same
        // change here.
        QCOMPARE(engine->options,
                 (QStringList{"--ignore-config", "--no-play-and-pause", "--no-video-title-show",
                              "--no-osd", "--no-metadata-network-access",
                              "--no-snapshot-preview", "--subsdec-encoding=Windows-1252"}));
        QCOMPARE(engine->volume, 80);
    }

    void playGivesTheEngineVolumeAndMuteAgain()
    {
        FakePlayer* engine = nullptr;
        PlayerStore store(false, fakePlayerFactory(engine));
        // The engine takes whole numbers: 37.9 is cut to 37, not rounded to 38.
        store.setVolume(37.9);
        store.setMuted(true);
        engine->volume = 100; // a new audio output starts at the sound server's volume
        engine->muted = false;
        store.add({fileNamed("a")}, true);
        QCOMPARE(engine->volume, 37);
        QVERIFY(engine->muted);
        // The old media is stopped before the new one is set, and no other logged call comes
        // between these three or after play.
        QCOMPARE(engine->calls.mid(engine->calls.size() - 3),
                 (QStringList{"stop", "setMedia a.mp4", "play"}));
    }

    void detachingTheVideoWindowStopsPlaybackIntoIt()
    {
        FakePlayer* engine = nullptr;
        PlayerStore store(false, fakePlayerFactory(engine));
        store.attachVideoWindow(42);
        QCOMPARE(engine->drawable(), quintptr(42));
        store.add({fileNamed("a")}, true);
        engine->report(PlayerState::Playing);

        store.detachVideoWindow(7); // another window: nothing
        QCOMPARE(store.status(), QStringLiteral("Reproduciendo"));
        QCOMPARE(engine->drawable(), quintptr(42));

        store.detachVideoWindow(42);
        QCOMPARE(store.status(), QStringLiteral("Detenido"));
        QCOMPARE(engine->drawable(), quintptr(0));
        // Starting the file logged a stop as well, so the last one is the stop made by detaching.
        // It must come before the window is taken away, or the engine would still be drawing into
        // it.
        const qsizetype stopAt = engine->calls.lastIndexOf(QStringLiteral("stop"));
        QVERIFY(stopAt >= 0 && stopAt < engine->calls.indexOf(QStringLiteral("setDrawable 0")));
    }

private:
    // Creates an empty file at the first use of a name and returns the same URL afterwards, so the
    // items in the list exist on disk.
    QUrl fileNamed(const QString& name)
    {
        const QString path = dir_.filePath(name + ".mp4");
        if (!QFile::exists(path)) {
            QFile file(path);
            file.open(QIODevice::WriteOnly);
        }
        return QUrl::fromLocalFile(path);
    }

    QTemporaryDir dir_;
};

// Runs on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(StoreStatesTest)
#include "tst_storestates.moc"

/*
 * Puts one PlayerStore through a long run of actions picked by a seeded generator. The test slot
 * prepares three subtitle files and gives RandomRun a callback; each call of it goes to act(),
 * which draws an action by weight, carries it out on the store and returns a text saying what it
 * did. Because the picks and their arguments come from one generator, the order of the draws is
 * part of what a seed means: adding a draw, changing a weight or reordering a table makes old
 * seeds play a different run.
 */
#include "core/playerstore.h"
#include "support/randomrun.h"
#include "support/subtitlefiles.h"
#include "support/testmedia.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

#include <sys/stat.h>

// The store against real libVLC under a few thousand random user actions: adding files
// (some of them broken), playing, pausing, seeking, moving through and editing the list,
// volume and mute, audio and subtitle tracks, subtitle files (some of them bad) and the
// subtitle delay, with random pauses between them. After every action and while waiting,
// every promise of brokenStorePromise() holds. A failure names the seed and the step:
//
//   QUIVERA_RANDOM_SEED=N QUIVERA_RANDOM_STEPS=M tools/rig.sh build/tests/core/tst_randomuse
//
// replays it. Without them the fixed CI seed runs; tools/random-use.sh runs new seeds.
namespace {

constexpr quint32 ciSeed = 20241217;
constexpr int ciSteps = 1000;

// Picked by index with equal chance, so invalid.mp4 and empty.mp4 together make up about two in
// ten of the files added.
const QStringList mediaNames = {
    QStringLiteral("video.mp4"), QStringLiteral("audio.mp3"),   QStringLiteral("video.webm"),
    QStringLiteral("seek.mp4"),  QStringLiteral("audio.ogg"),   QStringLiteral("video.mkv"),
    QStringLiteral("audio.wav"), QStringLiteral("invalid.mp4"), QStringLiteral("empty.mp4"),
    QStringLiteral("tracks.mkv"),
};

// Written into a folder of the test's: a good one, an empty one and a FIFO.
const QStringList subtitleNames = {
    QStringLiteral("buenos.srt"), QStringLiteral("vacíos.srt"), QStringLiteral("tubería.srt"),
};

} // namespace

class RandomUseTest : public QObject {
    Q_OBJECT
private slots:
    void randomActionsKeepEveryPromise();

private:
    // One random action; returns what it did, for the failure message.
    QString act(PlayerStore& store, QRandomGenerator& random);

    // Belongs to the test object, so the folder outlives the store and its files are there for the
    // whole run.
    QTemporaryDir subtitles_;
};

QString RandomUseTest::act(PlayerStore& store, QRandomGenerator& random)
{
    const QList<PlaylistItem>& items = store.playlist().items;
    // An empty list gives nullopt without using up a random number, as there is no index to pick.
    const auto anyItem = [&]() -> std::optional<PlaylistItem> {
        if (items.isEmpty())
            return std::nullopt;
        return items.at(random.bounded(int(items.size())));
    };
    // Weights: a long list makes adding rare.
    struct Action {
        const char* name;
        int weight;
    };
    // Adding stops at ten items. An add at nine can still bring three, so this action takes the
    // list to at most 12.
    const Action actions[] = {
        {"add", items.size() >= 10 ? 0 : 8},
        {"play", 12},
        {"togglePlay", 10},
        {"seek", 10},
        {"next", 9},
        {"previous", 8},
        {"select", 7},
        {"moveSelection", 6},
        {"removeSelection", 6},
        {"clear", 2},
        {"volume", 6},
        {"mute", 5},
        {"stop", 3},
        {"dismiss", 3},
        {"speed", 6},
        {"audioTrack", 3},
        {"subtitleTrack", 3},
        {"subtitleDelay", 3},
        {"subtitleFile", 2},
    };
    // The weights add up to 112 with adding allowed and to 104 without it.
    int total = 0;
    for (const Action& action : actions)
        total += action.weight;
    int pick = random.bounded(total);
    QString name;
    // Each weight passed is taken off the pick until it falls inside one. With a pick of 25, add
    // leaves 17, play leaves 5, and 5 is below 10, so it is togglePlay. A weight of 0 cannot
    // match, and as the pick is below the total, some action always does.
    for (const Action& action : actions) {
        if (pick < action.weight) {
            name = QString::fromLatin1(action.name);
            break;
        }
        pick -= action.weight;
    }

    if (name == "add") {
        QList<QUrl> urls;
        QStringList names;
        // One to three files, drawn independently, so the same file may come twice in one call.
        for (int i = 0, n = 1 + random.bounded(3); i < n; ++i) {
            names << mediaNames.at(random.bounded(int(mediaNames.size())));
            urls << testMediaUrl(names.last());
        }
        const bool autoplay = random.bounded(2) == 1;
        store.add(urls, autoplay);
        return QStringLiteral("add %1%2").arg(names.join(' '), autoplay ? " and play" : "");
    }
    if (name == "play") {
        const auto item = anyItem();
        if (item)
            store.play(item->id);
        return QStringLiteral("play %1").arg(item ? item->url.fileName() : "nothing");
    }
    if (name == "togglePlay") {
        store.togglePlay();
        return name;
    }
    if (name == "seek") {
        // Goes from 5 seconds before the start to 5 seconds past the end: with a duration of 10,
        // from -5 to just under 15. One time in twenty NaN replaces it.
        double to = -5 + random.generateDouble() * (store.duration() + 10);
        if (random.bounded(20) == 0)
            to = std::numeric_limits<double>::quiet_NaN();
        store.seek(to);
        return QStringLiteral("seek %1").arg(to);
    }
    if (name == "next") {
        store.next();
        return name;
    }
    if (name == "previous") {
        store.previous();
        return name;
    }
    if (name == "select") {
        // One time in eight the selection is cleared on purpose; an empty list clears it as well.
        const auto item = random.bounded(8) == 0 ? std::nullopt : anyItem();
        store.setSelection(item ? item->id : QUuid());
        return QStringLiteral("select %1").arg(item ? item->url.fileName() : "none");
    }
    if (name == "moveSelection") {
        // Gives 1, 2, -1 or -2, and not 0, which would ask for no move.
        const int offset = random.bounded(2) ? 1 + random.bounded(2) : -1 - random.bounded(2);
        store.moveSelection(offset);
        return QStringLiteral("moveSelection %1").arg(offset);
    }
    if (name == "removeSelection") {
        store.removeSelection();
        return name;
    }
    if (name == "clear") {
        store.clear();
        return name;
    }
    if (name == "volume") {
        // Whole numbers from -20 to 129, so values below zero and above 100 both come up.
        double volume = -20 + random.bounded(150);
        if (random.bounded(20) == 0)
            volume = std::numeric_limits<double>::quiet_NaN();
        store.setVolume(volume);
        return QStringLiteral("volume %1").arg(volume);
    }
    if (name == "mute") {
        store.setMuted(!store.muted());
        return name;
    }
    if (name == "stop") {
        store.stop();
        return name;
    }
    if (name == "speed") {
        // Cases 3 and 4 both go to the default, so an arbitrary rate is set two times in five and
        // each of the named steps one time in five.
        switch (random.bounded(5)) {
        case 0:
            store.slowDown();
            return QStringLiteral("slower");
        case 1:
            store.speedUp();
            return QStringLiteral("faster");
        case 2:
            store.resetRate();
            return QStringLiteral("normal speed");
        default: {
            // What a bus client may send: out of range, negative, NaN now and then.
            double rate = -1 + random.generateDouble() * 7;
            if (random.bounded(20) == 0)
                rate = std::numeric_limits<double>::quiet_NaN();
            store.setRate(rate);
            return QStringLiteral("speed %1").arg(rate);
        }
        }
    }
    if (name == "audioTrack") {
        store.nextAudioTrack();
        return QStringLiteral("next audio track");
    }
    if (name == "subtitleTrack") {
        store.nextSubtitleTrack();
        return QStringLiteral("next subtitle track");
    }
    if (name == "subtitleDelay") {
        // Forward by 100, back by 100 and reset are equally likely.
        const int kind = random.bounded(3);
        if (kind == 2)
            store.resetSubtitleDelay();
        else
            store.shiftSubtitleDelay(kind == 0 ? 100 : -100);
        return QStringLiteral("subtitle delay %1").arg(kind == 2 ? "reset" : kind == 0 ? "+" : "-");
    }
    if (name == "subtitleFile") {
        const QString file = subtitleNames.at(random.bounded(int(subtitleNames.size())));
        store.addSubtitleFiles({QUrl::fromLocalFile(subtitles_.filePath(file))});
        return QStringLiteral("add subtitles %1").arg(file);
    }
    // Only "dismiss" gets this far, as every other action has returned. A new entry in the table
    // without its own branch would end up here too.
    store.setError(std::nullopt);
    return QStringLiteral("dismiss the alert");
}

void RandomUseTest::randomActionsKeepEveryPromise()
{
    const quint32 seed = seedFrom("QUIVERA_RANDOM_SEED", ciSeed);
    const int steps = countFrom("QUIVERA_RANDOM_STEPS", ciSteps);
    // Printed before the first action, so the seed is in the log even if the run crashes or hangs.
    qInfo("seed %u, %d steps (QUIVERA_RANDOM_SEED=%u QUIVERA_RANDOM_STEPS=%d replays it)", seed,
          steps, seed, steps);
    QRandomGenerator random(seed);
    QVERIFY(writeSubtitleFile(subtitles_.filePath(subtitleNames.at(0)), QStringLiteral("Hola")));
    QVERIFY(writeFile(subtitles_.filePath(subtitleNames.at(1)), {}));
    // Opening a FIFO for reading normally blocks until someone opens it for writing, and nobody
    // does here. A store that opened it like a plain file could hang, and the run would show it.
    QCOMPARE(::mkfifo(QFile::encodeName(subtitles_.filePath(subtitleNames.at(2))).constData(),
                      0600),
             0);

    PlayerStore store(false);
    // Declared after the store it watches, so it is destroyed first.
    RandomRun run(store, seed);
    const bool passed = run.run(steps, random, [&] { return act(store, random); });
    // Comes before the check of the result, so the store is shut down in the same way after a
    // failed run.
    store.shutDown();
    if (!passed)
        return;
    // The summary is for a run that passed. The count of playback starts tells whether the random
    // actions really got media playing.
    qInfo("%d actions; playback started %d times, %d error messages; longest event-loop gap "
          "%lld ms (%s)",
          steps, run.played(), run.messages(), run.longestGapMs(),
          qPrintable(run.longestGapWhere()));
}

QTEST_GUILESS_MAIN(RandomUseTest)
#include "tst_randomuse.moc"

#include "app/mpris.h"
#include "core/playerstore.h"
#include "support/fakeplayer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// What the desktop's media controls may do with the store, against a scripted engine: the
// rules of the MPRIS calls that the real-bus test cannot time (a call while a media opens).
class MprisRulesTest : public QObject {
    Q_OBJECT
private slots:
    void pauseOnlyPausesWhatPlays_data();
    void pauseOnlyPausesWhatPlays();
    void statusFollowsTheStore_data();
    void statusFollowsTheStore();
    void aFastPositionIsNoSeek_data();
    void aFastPositionIsNoSeek();

private:
    QTemporaryDir folder_;
    QUrl file() const;
};

QUrl MprisRulesTest::file() const
{
    const QString path = folder_.filePath(QStringLiteral("a.mp4"));
    QFile file(path);
    if (!file.exists() && file.open(QIODevice::WriteOnly))
        file.close();
    return QUrl::fromLocalFile(path);
}

void MprisRulesTest::pauseOnlyPausesWhatPlays_data()
{
    QTest::addColumn<QString>("engineState");
    QTest::addColumn<QStringList>("callsAfterPause");
    QTest::addColumn<QString>("status");
    // "Playing" over MPRIS also covers a media still opening: a pause then must not start
    // it over (the store's toggle would play it again from the start).
    QTest::newRow("opening") << "Opening" << QStringList() << "Abriendo…";
    QTest::newRow("buffering") << "Buffering" << QStringList() << "Cargando…";
    QTest::newRow("playing") << "Playing" << QStringList{"pause"} << "En pausa";
    QTest::newRow("paused") << "Paused" << QStringList() << "En pausa";
}

void MprisRulesTest::pauseOnlyPausesWhatPlays()
{
    QFETCH(QString, engineState);
    QFETCH(QStringList, callsAfterPause);
    QFETCH(QString, status);
    const std::map<QString, engine::PlayerState> states = {
        {"Opening", engine::PlayerState::Opening},
        {"Buffering", engine::PlayerState::Buffering},
        {"Playing", engine::PlayerState::Playing},
        {"Paused", engine::PlayerState::Paused},
    };

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("a.mp4"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    FakePlayer* engine = nullptr;
    PlayerStore store(false, fakePlayerFactory(engine));
    QVERIFY(engine);
    store.invalidateTimer();
    // The engine pauses as libVLC does: it reports the new state.
    store.add({QUrl::fromLocalFile(path)}, true);
    engine->report(states.at(engineState));

    MprisService service(store, {});
    QObject exported;
    MprisPlayerAdaptor player(&exported, service);
    engine->calls.clear();
    player.Pause();
    if (engine->calls.contains(QStringLiteral("pause")))
        engine->report(engine::PlayerState::Paused);

    QCOMPARE(engine->calls, callsAfterPause);
    QCOMPARE(store.status(), status);
}

void MprisRulesTest::statusFollowsTheStore_data()
{
    QTest::addColumn<QString>("engineState");
    QTest::addColumn<QString>("playbackStatus");
    QTest::addColumn<QStringList>("callsAfterPlay");
    // The desktop hears "Playing" only once the window says so: a file that never finishes
    // opening must not show as playing in the media controls. Play then leaves it opening.
    QTest::newRow("opening") << "Opening" << "Stopped" << QStringList();
    QTest::newRow("buffering") << "Buffering" << "Stopped" << QStringList();
    QTest::newRow("playing") << "Playing" << "Playing" << QStringList();
    QTest::newRow("paused") << "Paused" << "Paused" << QStringList{"play"};
    QTest::newRow("ended") << "Ended" << "Stopped" << QStringList{"stop", "setMedia a.mp4", "play"};
    // The engine plays already, but the store has not heard of it yet: the window still says
    // it opens.
    QTest::newRow("opening shown, engine playing") << "Opening while playing" << "Stopped"
                                                   << QStringList();
}

void MprisRulesTest::statusFollowsTheStore()
{
    QFETCH(QString, engineState);
    QFETCH(QString, playbackStatus);
    QFETCH(QStringList, callsAfterPlay);
    const std::map<QString, engine::PlayerState> states = {
        {"Opening", engine::PlayerState::Opening}, {"Buffering", engine::PlayerState::Buffering},
        {"Playing", engine::PlayerState::Playing}, {"Paused", engine::PlayerState::Paused},
        {"Ended", engine::PlayerState::Ended},
    };

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("a.mp4"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    FakePlayer* engine = nullptr;
    PlayerStore store(false, fakePlayerFactory(engine));
    store.invalidateTimer();
    store.add({QUrl::fromLocalFile(path)}, true);
    if (engineState == QLatin1String("Ended"))
        engine->currentItem()->stats.decodedAudio = 1;
    if (engineState == QLatin1String("Opening while playing")) {
        engine->currentState = engine::PlayerState::Playing;
        engine->playing = true;
        QCOMPARE(store.status(), QStringLiteral("Abriendo…"));
    } else {
        engine->report(states.at(engineState));
    }

    MprisService service(store, {});
    QObject exported;
    MprisPlayerAdaptor player(&exported, service);
    QCOMPARE(player.playbackStatus(), playbackStatus);
    engine->calls.clear();
    player.Play();
    QCOMPARE(engine->calls, callsAfterPlay);
}

// Clients move the position on by the speed between two readings; so does the service when it
// looks for a jump to announce as Seeked. A late tick at 4× is no jump; the same position
// change at 1× is one.
void MprisRulesTest::aFastPositionIsNoSeek_data()
{
    QTest::addColumn<double>("rate");
    QTest::addColumn<double>("pace"); // media seconds per second
    QTest::addColumn<bool>("seeked");
    QTest::newRow("4×, late ticks") << 4.0 << 4.0 << false;
    QTest::newRow("0,25×, late ticks") << 0.25 << 0.25 << false;
    QTest::newRow("1×, the position runs 4× ahead") << 1.0 << 4.0 << true;
}

void MprisRulesTest::aFastPositionIsNoSeek()
{
    QFETCH(double, rate);
    QFETCH(double, pace);
    QFETCH(bool, seeked);
    FakePlayer* engine = nullptr;
    PlayerStore store(false, fakePlayerFactory(engine));
    store.invalidateTimer();
    store.add({file()}, true);
    engine->currentItem()->length = 600000;
    engine->seekable = true;
    engine->time = 10000;
    engine->report(engine::PlayerState::Playing);
    store.setRate(rate);
    MprisService service(store, {});
    int seeks = 0;
    connect(&service, &MprisService::seeked, this, [&] { ++seeks; });

    // Ticks half a second apart (a loaded machine), each reading where the engine got to.
    QElapsedTimer clock;
    clock.start();
    for (int tick = 0; tick < 3; ++tick) {
        QTest::qWait(500);
        engine->time = 10000 + std::int64_t(clock.elapsed() * pace);
        store.refresh();
    }
    QCOMPARE(seeks > 0, seeked);
}

QTEST_GUILESS_MAIN(MprisRulesTest)
#include "tst_mprisrules.moc"

#include "app/mpris.h"
#include "core/playerstore.h"
#include "support/fakeplayer.h"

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
};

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
    // The engine plays already, but the window still shows the opening event it handled.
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
        engine->report(engine::PlayerState::Opening, engine->currentSerial());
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

QTEST_GUILESS_MAIN(MprisRulesTest)
#include "tst_mprisrules.moc"

#include "core/playerstore.h"
#include "core/vlcplayer.h"
#include "support/testmedia.h"
#include "support/windowtesting.h"

#include <QElapsedTimer>
#include <QTest>
#include <QWidget>

#include <memory>

// When libVLC holds a stop past the engine's deadline, the engine leaves that player to finish
// on its own and goes on with a new one. A stuck stop cannot be made on demand, so here the
// deadline is a millisecond: every stop of a playing file takes the slow path, with real
// libVLC, real files, a real window and real audio. The program's own deadline leaves a good
// file's stop alone (tst_playback and the others run with it).
class StopDeadlineTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void nextPlaysOnANewPlayerWithTheSameSettings_data();
    void nextPlaysOnANewPlayerWithTheSameSettings();
    void stoppedFilePlaysAgain();
    // Last: the process ends while the player left behind may still be inside libVLC.
    void quitWhileAStopIsLeftBehind();

private:
    void makeStore(engine::EngineDeadlines deadlines);

    std::unique_ptr<QWidget> window_;
    std::unique_ptr<PlayerStore> store_;
    engine::Player* player_ = nullptr;
    // Every status the store showed.
    QStringList statuses_;
};

namespace {

// Hang detectors, not speed goals: a new player plays, shows and answers within a few hundred
// milliseconds on a quiet machine.
constexpr int hangBound = 10000;

engine::EngineDeadlines alwaysTooLate()
{
    engine::EngineDeadlines deadlines;
    deadlines.stop = std::chrono::milliseconds(1);
    return deadlines;
}

} // namespace

void StopDeadlineTest::makeStore(engine::EngineDeadlines deadlines)
{
    store_ = std::make_unique<PlayerStore>(false, [this, deadlines](const QStringList& options) {
        auto player = engine::makeVlcPlayer(options, deadlines);
        player_ = player.get();
        return player;
    });
    store_->attachVideoWindow(window_->winId());
    connect(store_.get(), &PlayerStore::statusChanged, this,
            [this] { statuses_.append(store_->status()); });
}

void StopDeadlineTest::init()
{
    statuses_.clear();
    window_ = std::make_unique<QWidget>();
    window_->setAttribute(Qt::WA_NativeWindow);
    window_->setStyleSheet(QStringLiteral("background: black"));
    window_->resize(320, 240);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    makeStore(alwaysTooLate());
}

void StopDeadlineTest::cleanup()
{
    if (store_) {
        QElapsedTimer clock;
        clock.start();
        store_->detachVideoWindow(window_->winId());
        store_->shutDown();
        store_.reset();
        QVERIFY2(clock.elapsed() < hangBound,
                 qPrintable(QStringLiteral("quitting took %1 ms").arg(clock.elapsed())));
    }
    player_ = nullptr;
    window_.reset();
}

void StopDeadlineTest::nextPlaysOnANewPlayerWithTheSameSettings_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    // Two videos: for a moment two players draw into the same window.
    QTest::newRow("video to video") << "video.mp4" << "video.mkv";
    QTest::newRow("video to audio") << "video.mp4" << "audio.mp3";
    QTest::newRow("audio to video") << "audio.mp3" << "video.webm";
}

void StopDeadlineTest::nextPlaysOnANewPlayerWithTheSameSettings()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    store_->add({testMediaUrl(first), testMediaUrl(second)}, true);
    QTRY_VERIFY_WITH_TIMEOUT(store_->isPlaying() && store_->elapsed() > 0.5, hangBound);
    store_->setVolume(37);
    store_->setMuted(true);
    player_->setRate(1.5);
    QTRY_VERIFY_WITH_TIMEOUT(store_->enginePlayer().audioVolume() == 37, hangBound);

    statuses_.clear();
    store_->next();
    QTRY_VERIFY_WITH_TIMEOUT(store_->isPlaying() && store_->elapsed() > 0.5, hangBound);
    QCOMPARE(store_->playlist().currentItem()->url.fileName(), second);
    // Volume and mute as the new player's audio output reads them back, not the store's note.
    QTRY_VERIFY_WITH_TIMEOUT(store_->enginePlayer().audioVolume() == 37, hangBound);
    QTRY_VERIFY_WITH_TIMEOUT(store_->enginePlayer().isAudioMuted() == true, hangBound);
    QCOMPARE(store_->enginePlayer().rate(), 1.5);
    if (second.startsWith(QLatin1String("video"))) {
        QTRY_VERIFY_WITH_TIMEOUT(store_->hasVideo(), hangBound);
        QTRY_VERIFY_WITH_TIMEOUT(colourfulShare(screenImage(window_.get())) > 0.3, hangBound);
        keepScreenshot(QStringLiteral("stopdeadline-") + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'));
    }
    // Nothing of the first file reached the store after it was left behind.
    QVERIFY(!store_->error());
    for (const QString& status : std::as_const(statuses_))
        QVERIFY2(status == QStringLiteral("Abriendo…") || status == QStringLiteral("Reproduciendo"),
                 qPrintable(statuses_.join(QStringLiteral(", "))));

    // And it plays through to its end on the new player.
    QTRY_COMPARE_WITH_TIMEOUT(store_->status(), QStringLiteral("Finalizado"), 30000);
    QVERIFY(!store_->error());
}

void StopDeadlineTest::stoppedFilePlaysAgain()
{
    store_->add({testMediaUrl(QStringLiteral("video.mp4"))}, true);
    QTRY_VERIFY_WITH_TIMEOUT(store_->isPlaying() && store_->elapsed() > 0.5, hangBound);
    store_->stop();
    QCOMPARE(store_->status(), QStringLiteral("Detenido"));
    QTRY_COMPARE_WITH_TIMEOUT(store_->enginePlayer().state(), engine::PlayerState::Stopped,
                              hangBound);
    store_->togglePlay();
    QTRY_VERIFY_WITH_TIMEOUT(store_->isPlaying() && store_->elapsed() > 0.5, hangBound);
    QTRY_VERIFY_WITH_TIMEOUT(colourfulShare(screenImage(window_.get())) > 0.3, hangBound);
    QVERIFY(!store_->error());
}

void StopDeadlineTest::quitWhileAStopIsLeftBehind()
{
    // Nor does the end wait for the player left behind: the stop near a file's end drains the
    // audio still buffered (most of a second), and the process ends meanwhile.
    engine::EngineDeadlines deadlines = alwaysTooLate();
    deadlines.leftBehindAtExit = std::chrono::milliseconds(0);
    store_->shutDown();
    store_.reset();
    makeStore(deadlines);
    store_->add({testMediaUrl(QStringLiteral("video.mp4")), testMediaUrl(QStringLiteral("audio.mp3"))},
                true);
    QTRY_VERIFY_WITH_TIMEOUT(store_->isPlaying() && store_->duration() > 0, hangBound);
    QTRY_VERIFY_WITH_TIMEOUT(store_->elapsed() > store_->duration() - 0.6, hangBound);
    store_->next();
    // cleanup() quits at once.
}

QTEST_MAIN(StopDeadlineTest)
#include "tst_stopdeadline.moc"

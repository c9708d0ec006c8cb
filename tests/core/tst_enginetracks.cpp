/*
 * Plays generated clips with real libVLC in a small native window and checks the track calls both
 * by what the player answers and by what is heard or read off the screen. Every test gets a fresh
 * window and player from init and gives them up in cleanup, while the event counter and the
 * current media are members that last across tests. Commands take effect later than the call, so
 * the tests poll with a timeout or wait with waitForCommands. Where a test reads straight after a
 * setter, the player must already answer with the requested value.
 */
#include "core/engineoptions.h"
#include "core/sidecarsubtitles.h"
#include "core/vlcplayer.h"
#include "support/screentext.h"
#include "support/soundmonitor.h"
#include "support/subtitlefiles.h"
#include "support/testmedia.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <atomic>
#include <memory>

#include <sys/stat.h>

// The engine's track calls against real libVLC on the generated track clips: what it lists,
// what it chooses, what reaches the sound card and what is drawn on the screen.
namespace {

constexpr int timeout = 20000;
// The first subtitle a fresh rig draws waits for fontconfig to build its cache.
constexpr int drawTimeout = 60000;
// What subtitle tracks 3 and 4 of tracks.mkv must show. The Spanish line has accents, ñ and ¿, so
// it also fails when such characters are lost on the way to the screen.
const QString spanishLine = QStringLiteral("¿Qué pasó, señor Núñez?");
const QString englishLine = QStringLiteral("What happened, Mister Nunez?");

QStringList engineOptionList()
{
    QStringList options;
    for (const char* option : engine::engineOptions)
        options.append(QString::fromUtf8(option));
    return options;
}

class TrackEvents final : public engine::PlayerDelegate {
public:
    void mediaPlayerStateChanged(const engine::StateEvent& event) override
    {
        if (event.tracksChanged)
            ++tracksChanged;
    }
    // Atomic, so counting and reading stay well defined whichever thread the engine reports from.
    // It is not set back between tests; tracksAreListedWithTheirLanguageAndTitle runs first, so
    // what it reads comes from its own clip.
    std::atomic<int> tracksChanged{0};
};

// Turns a list into one line, so that a failed comparison prints both lists in full; a track 2 in
// "eng" titled "Comentarios" becomes "2:eng:Comentarios". Language and title go in with a single
// arg call, so a percent sign and digit inside a language are not taken for a place marker.
QString describe(const QList<engine::Track>& tracks)
{
    QStringList parts;
    for (const engine::Track& track : tracks)
        parts << QStringLiteral("%1:%2:%3").arg(track.id).arg(track.language, track.title);
    return parts.join(QLatin1Char(' '));
}

} // namespace

class EngineTracksTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        video_ = std::make_unique<QWidget>();
        // The widget needs a native window of its own, because that window's id is what the player
        // draws into. It is shown and exposed before the player gets the id.
        video_->setAttribute(Qt::WA_NativeWindow);
        video_->setStyleSheet(QStringLiteral("background: black"));
        video_->resize(640, 360);
        video_->show();
        QVERIFY(QTest::qWaitForWindowExposed(video_.get()));
        player_ = engine::makeVlcPlayer(engineOptionList());
        QVERIFY(player_->isValid());
        player_->setDelegate(&events_);
        player_->setDrawable(video_->winId());
    }
    // Runs after failed tests too. Delegate and drawable are withdrawn and the queued commands
    // finished before anything is destroyed, and the player goes before the widget; the other way
    // round it could still draw into a window that no longer exists.
    void cleanup()
    {
        player_->stop();
        player_->clearDelegate();
        player_->clearDrawable();
        QVERIFY(player_->waitForCommands(std::chrono::seconds(10)));
        player_.reset();
        video_.reset();
    }

    void tracksAreListedWithTheirLanguageAndTitle()
    {
        play(QStringLiteral("tracks.mkv"));
        const QList<engine::Track> audio{{1, "spa", ""}, {2, "eng", "Comentarios"}};
        const QList<engine::Track> subtitles{{3, "spa", ""}, {4, "eng", ""}};
        QTRY_COMPARE_WITH_TIMEOUT(describe(player_->audioTracks()), describe(audio), timeout);
        QTRY_COMPARE_WITH_TIMEOUT(describe(player_->subtitleTracks()), describe(subtitles),
                                  timeout);
        QVERIFY(events_.tracksChanged > 0);
        // The file's default audio track is chosen a moment after the tracks are listed.
        QTRY_COMPARE_WITH_TIMEOUT(player_->audioTrack(), 1, timeout);
        // Neither subtitle track is marked as shown by default.
        QCOMPARE(player_->subtitleTrack(), -1);
    }

    // Track 1 of the clip carries a 440 Hz tone and track 2 one of 660 Hz, so the tone heard tells
    // which track really reaches the sound output.
    void theChosenAudioTrackIsHeard()
    {
        play(QStringLiteral("tracks.mkv"));
        QTRY_COMPARE_WITH_TIMEOUT(player_->audioTracks().size(), 2, timeout);
        QCOMPARE(waitForTone(440, {440, 660}, timeout), 440);
        player_->setAudioTrack(2);
        // Asked straight after the call, this is the requested track. The same question after the
        // tone has changed checks that the answer still holds once the engine has switched.
        QCOMPARE(player_->audioTrack(), 2);
        QCOMPARE(waitForTone(660, {440, 660}, timeout), 660);
        QTRY_COMPARE_WITH_TIMEOUT(player_->audioTrack(), 2, timeout);
        player_->setAudioTrack(1);
        QCOMPARE(waitForTone(440, {440, 660}, timeout), 440);
        QCOMPARE(player_->audioTrack(), 1);
    }

    void theChosenSubtitleTrackIsDrawn()
    {
        play(QStringLiteral("tracks.mkv"));
        QTRY_COMPARE_WITH_TIMEOUT(player_->subtitleTracks().size(), 2, timeout);
        player_->setSubtitleTrack(3);
        QCOMPARE(player_->subtitleTrack(), 3);
        // Only the first drawing gets drawTimeout; the later ones in this test use the shorter
        // timeout, since the font cache exists by then.
        QCOMPARE(waitForScreenText(video_.get(), subtitleBand(video_.get()), spanishLine, drawTimeout), spanishLine);
        QCOMPARE(player_->subtitleTrack(), 3);
        player_->setSubtitleTrack(4);
        QCOMPARE(waitForScreenText(video_.get(), subtitleBand(video_.get()), englishLine, timeout), englishLine);
        player_->setSubtitleTrack(-1);
        QCOMPARE(waitForScreenText(video_.get(), subtitleBand(video_.get()), QString(), timeout), QString());
        QCOMPARE(player_->subtitleTrack(), -1);
    }

    void anAddedFileBecomesTheShownTrack()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("otro nombre (1).srt"));
        QVERIFY(writeSubtitleFile(file, QStringLiteral("Hola desde un archivo")));

        play(QStringLiteral("tracks.mkv"));
        QTRY_COMPARE_WITH_TIMEOUT(player_->subtitleTracks().size(), 2, timeout);
        player_->addSubtitleFile(QUrl::fromLocalFile(file), true);
        QTRY_COMPARE_WITH_TIMEOUT(player_->subtitleTracks().size(), 3, timeout);
        // The added file's track is expected last in the list. Its id is not known beforehand and
        // only has to differ from 3 and 4, the clip's own.
        const int added = player_->subtitleTracks().last().id;
        QVERIFY(added != 3 && added != 4);
        QTRY_COMPARE_WITH_TIMEOUT(player_->subtitleTrack(), added, timeout);
        QCOMPARE(waitForScreenText(video_.get(), subtitleBand(video_.get()), QStringLiteral("Hola desde un archivo"), drawTimeout), QStringLiteral("Hola desde un archivo"));
    }

    void aFileGivenWithTheMediaIsShown()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("dado.srt"));
        QVERIFY(writeSubtitleFile(file, QStringLiteral("Hola desde el principio")));

        engine::MediaOptions options;
        options.subtitleFiles = {QUrl::fromLocalFile(file)};
        play(QStringLiteral("tracks.mkv"), options);
        QTRY_COMPARE_WITH_TIMEOUT(player_->subtitleTracks().size(), 3, timeout);
        // No track is chosen here: being given with the media must be enough. The id is left open,
        // and the text on the screen proves that the shown track is the file's.
        QTRY_VERIFY_WITH_TIMEOUT(player_->subtitleTrack() != -1, timeout);
        QCOMPARE(waitForScreenText(video_.get(), subtitleBand(video_.get()), QStringLiteral("Hola desde el principio"), drawTimeout), QStringLiteral("Hola desde el principio"));
    }

    // What libVLC loads beside a video by itself, against SidecarSubtitles, which the store
    // relies on to never hand it a file twice and to tell the files' tracks apart.
    void filesBesideTheVideoAsLibvlcFindsThem_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::newRow("the three names") << QStringList{"película.spa.srt", "película.srt",
                                                        "película.es.srt"};
        QTest::newRow("other names with the video's")
            << QStringList{"película.en.srt", "Película (2001).es.ass", "película 2.srt",
                           "PELÍCULA.VTT", "otra.srt", "pelicula.srt"};
        QTest::newRow("hidden, in Subs, not subtitles")
            << QStringList{".película.srt", "Subs/película.es.srt", "película.nfo",
                           "película.txt"};
        // The "FIFO " prefix is a mark for the test below, which makes a named pipe from the rest
        // of the name. Opening a pipe to read normally blocks until a writer comes, so a player
        // that tried could hang.
        QTest::newRow("a FIFO is never opened") << QStringList{"película.srt", "FIFO película.es.srt"};
    }
    void filesBesideTheVideoAsLibvlcFindsThem()
    {
        QFETCH(QStringList, files);
        QTemporaryDir dir;
        const QString video = dir.filePath(QStringLiteral("película.mkv"));
        // The clip must have no subtitle tracks of its own, because the player's whole list is
        // compared with the sidecar files alone.
        QVERIFY(QFile::copy(testMediaPath(QStringLiteral("english-plain.mkv")), video));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("Subs")));
        for (const QString& name : files) {
            if (name.startsWith(QLatin1String("FIFO "))) {
                const QByteArray path = QFile::encodeName(dir.filePath(name.mid(5)));
                QCOMPARE(::mkfifo(path.constData(), 0600), 0);
            } else {
                QVERIFY(writeSubtitleFile(dir.filePath(name), name));
            }
        }
        QStringList expected;
        for (const SidecarSubtitles::Sidecar& sidecar : SidecarSubtitles::loadedWith(video))
            expected << QFileInfo(sidecar.path).fileName() + QLatin1Char(':') + sidecar.language;

        media_ = player_->createMedia(QUrl::fromLocalFile(video));
        player_->setMedia(media_);
        player_->play();
        // A row may expect no tracks, and an empty list would match at once. Waiting for playback
        // and the queued commands first makes a count of zero mean that libVLC opened the video
        // and found nothing.
        QTRY_VERIFY_WITH_TIMEOUT(player_->isPlaying(), timeout);
        QVERIFY(player_->waitForCommands(std::chrono::seconds(10)));
        QTRY_COMPARE_WITH_TIMEOUT(player_->subtitleTracks().size(), expected.size(), timeout);
        QStringList languages;
        for (const engine::Track& track : player_->subtitleTracks())
            languages << track.language;
        QStringList expectedLanguages;
        for (const QString& entry : expected)
            expectedLanguages << entry.section(QLatin1Char(':'), -1);
        qInfo("%s", qPrintable(expected.join(QStringLiteral(", "))));
        // Order counts as well as content: the nth subtitle track has to have the language of the
        // nth sidecar.
        QCOMPARE(languages, expectedLanguages);
    }

    void theSubtitleDelayIsKept()
    {
        play(QStringLiteral("tracks.mkv"));
        QTRY_COMPARE_WITH_TIMEOUT(player_->subtitleTracks().size(), 2, timeout);
        QTRY_VERIFY_WITH_TIMEOUT(player_->isPlaying(), timeout);
        player_->setSubtitleDelayMs(300);
        QCOMPARE(player_->subtitleDelayMs(), 300);
        QVERIFY(player_->waitForCommands(std::chrono::seconds(10)));
        // The 300 read above may be the request alone; after the queue is done and some more
        // playback, the delay must still be there.
        QTest::qWait(300);
        QCOMPARE(player_->subtitleDelayMs(), 300);
        player_->setSubtitleDelayMs(-200);
        QVERIFY(player_->waitForCommands(std::chrono::seconds(10)));
        QTRY_COMPARE_WITH_TIMEOUT(player_->subtitleDelayMs(), -200, timeout);

        // The delay belongs to the media: the next one starts in sync.
        play(QStringLiteral("english.mkv"));
        QTRY_VERIFY_WITH_TIMEOUT(player_->isPlaying(), timeout);
        QVERIFY(player_->waitForCommands(std::chrono::seconds(10)));
        QTRY_COMPARE_WITH_TIMEOUT(player_->subtitleDelayMs(), 0, timeout);
    }

private:
    // Replaces media_ and starts it, without a stop when something already plays. A failed check
    // in here returns only from this helper, and the calling test goes on to its own waits.
    void play(const QString& name, const engine::MediaOptions& options = {})
    {
        media_ = player_->createMedia(testMediaUrl(name), options);
        QVERIFY(media_);
        player_->setMedia(media_);
        player_->play();
    }

    // Members are destroyed from last to first, so declaring player_ after the window and the
    // delegate makes it go before both.
    std::unique_ptr<QWidget> video_;
    TrackEvents events_;
    std::unique_ptr<engine::Player> player_;
    engine::Media media_;
};

QTEST_MAIN(EngineTracksTest)
#include "tst_enginetracks.moc"

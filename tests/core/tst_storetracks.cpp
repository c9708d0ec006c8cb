/*
 * Checks how PlayerStore handles audio tracks, subtitle tracks and subtitle files, with a
 * FakePlayer in place of libVLC. Each test makes a Session, which owns a folder, a store and its
 * fake engine, and records the notices and errors the store emits. A test usually writes files,
 * adds them to the store, and calls opens so that the engine reports its tracks and then Playing,
 * the moment at which the store makes its starting choice. Results are read twice: from what the
 * store publishes, and from the fake's call log, which shows whether the engine was really asked.
 */
#include "core/localpath.h"
#include "core/playerstore.h"
#include "support/fakeplayer.h"
#include "support/filepermissions.h"
#include "support/subtitlefiles.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The store's audio and subtitle tracks against a scripted engine: what it publishes, what it
// chooses when a media starts, the commands, subtitle files from drops and the command line,
// and bad subtitle files. What libVLC itself does is tested against libVLC
// (tst_enginetracks, tst_subtitlesonscreen, tst_trackmenus).
namespace {

using engine::PlayerState;
using engine::Track;

// The first value is the id that the commands and the call log use. Ids do not repeat between the
// two lists, so a mix-up of audio and subtitles shows; -1 stands for no track.
const QList<Track> twoAudio{{1, "spa", ""}, {2, "eng", "Comentarios"}};
const QList<Track> twoSubtitles{{3, "spa", ""}, {4, "eng", ""}};

// A store on a fake engine, with a folder of files to play and the notices it asks for.
class Session {
public:
    // The lambdas hold this session's address, so a Session must stay where it was built. Errors
    // are recorded when set, not when cleared, so the list is a history of alerts.
    Session()
    {
        QObject::connect(&store, &PlayerStore::noticeRequested,
                         [this](const QString& text) { notices << text; });
        QObject::connect(&store, &PlayerStore::errorChanged, [this] {
            if (store.error())
                errors << *store.error();
        });
    }

    QString path(const QString& name) const { return dir.filePath(name); }
    // Creates nothing, so it also serves for files that must be missing and for a second spelling
    // of a path.
    QUrl url(const QString& name) const { return QUrl::fromLocalFile(path(name)); }
    // An empty file is enough for a media: the fake never reads it.
    QUrl media(const QString& name) const
    {
        // Names may contain folders, as in "cine/película.mkv", and the file cannot be written
        // until those exist.
        QDir().mkpath(QFileInfo(path(name)).absolutePath());
        writeFile(path(name), "media");
        return url(name);
    }
    QUrl subtitles(const QString& name, const QString& line = QStringLiteral("Hola"),
                   TextEncoding encoding = TextEncoding::Utf8) const
    {
        QDir().mkpath(QFileInfo(path(name)).absolutePath());
        writeSubtitleFile(path(name), line, encoding);
        return url(name);
    }

    // The engine opens the current media with these tracks and starts playing it.
    void opens(const QList<Track>& audio, const QList<Track>& subtitles, int audioId,
               int subtitleId = -1)
    {
        engine->audio = audio;
        engine->subtitles = subtitles;
        engine->audioId = audioId;
        engine->subtitleId = subtitleId;
        // Tracks go out before Playing because the store picks subtitles when the media starts,
        // and it needs to know the languages by then.
        engine->reportTracks();
        // A picture size makes this a video. The audio-file case in subtitleFilesNeedAVideo leaves
        // it unset, and its subtitles are refused.
        engine->video = QSize(640, 360);
        engine->report(PlayerState::Playing);
    }
    void playVideo(const QString& name = QStringLiteral("película.mkv"))
    {
        store.add({media(name)}, true);
        // Spanish audio with nothing shown leads the store to choose nothing, so tests that begin
        // here start with no notices and no track calls in the log.
        opens(twoAudio, twoSubtitles, 1);
    }
    // libVLC adds the track of a file handed to it during playback, and shows it.
    void engineAddsTrack(const Track& track)
    {
        engine->subtitles.append(track);
        engine->subtitleId = track.id;
        engine->reportTracks();
    }
    // Keeps the entries that contain the text anywhere, not just at the start, so the text must be
    // specific enough for the call being counted.
    QStringList calls(const QString& prefix) const { return engine->calls.filter(prefix); }

    QTemporaryDir dir;
    // Must stay declared before store: the store's initializer fills this pointer through the
    // factory, and a later "= nullptr" would wipe it.
    FakePlayer* engine = nullptr;
    PlayerStore store{false, fakePlayerFactory(engine)};
    QStringList notices;
    QStringList errors;
};

QString cannotLoad(const QString& name, const QString& reason)
{
    // Both values go in with one arg call, so a "%1" or "%2" inside a file name is not replaced in
    // turn.
    return QStringLiteral("No se pueden cargar los subtítulos de «%1»: %2").arg(name, reason);
}

} // namespace

class StoreTracksTest : public QObject {
    Q_OBJECT
private slots:
    void tracksFollowTheEngineAndGoWithTheMedia()
    {
        Session s;
        QSignalSpy changed(&s.store, &PlayerStore::tracksChanged);
        s.playVideo();
        QCOMPARE(s.store.audioTracks(), twoAudio);
        QCOMPARE(s.store.audioTrack(), 1);
        QCOMPARE(s.store.subtitleTracks(), twoSubtitles);
        QCOMPARE(s.store.subtitleTrack(), -1);
        QVERIFY(!changed.isEmpty());
        QVERIFY(s.store.acceptsSubtitles());

        // Stopping empties both lists and sets the audio track back to -1, so no menu can offer
        // tracks of a media that is gone.
        s.store.stop();
        QVERIFY(s.store.audioTracks().isEmpty() && s.store.subtitleTracks().isEmpty());
        QCOMPARE(s.store.audioTrack(), -1);
        QVERIFY(!s.store.acceptsSubtitles());
    }

    void subtitlesAtStart_data()
    {
        QTest::addColumn<QList<Track>>("audio");
        QTest::addColumn<QList<Track>>("subtitles");
        QTest::addColumn<int>("fileShows"); // the subtitle track libVLC starts with
        QTest::addColumn<int>("shown");
        QTest::addColumn<QStringList>("notices");

        const QList<Track> english{{1, "eng", ""}};
        const QList<Track> spanish{{1, "spa", ""}};
        // The base case: the audio is not Spanish and the file shows nothing (-1), so the Spanish
        // track 3 is turned on and announced.
        QTest::newRow("English audio: the Spanish subtitles")
            << english << twoSubtitles << -1 << 3 << QStringList{"Subtítulos: Español"};
        // With Spanish audio the store leaves the file's choice alone, be it -1 here or 4 in the
        // next row, and says nothing.
        QTest::newRow("Spanish audio: the file's choice, none")
            << spanish << twoSubtitles << -1 << -1 << QStringList{};
        QTest::newRow("Spanish audio: the file's choice, English")
            << spanish << twoSubtitles << 4 << 4 << QStringList{};
        // The region is ignored: "es-419" counts as Spanish just as "spa" does, so subtitles stay
        // off.
        QTest::newRow("Latin American audio is Spanish")
            << QList<Track>{{1, "es-419", ""}} << twoSubtitles << -1 << -1 << QStringList{};
        // The Spanish track replaces subtitles the file already shows: from 4 to 3.
        QTest::newRow("English audio over the file's English subtitles")
            << english << twoSubtitles << 4 << 3 << QStringList{"Subtítulos: Español"};
        // With no Spanish track to offer, the store does not fall back on another language: -1
        // stays.
        QTest::newRow("English audio, no Spanish subtitles")
            << english << QList<Track>{{4, "eng", ""}} << -1 << -1 << QStringList{};
        // An empty language cannot be taken for Spanish, so subtitles are turned on; the same goes
        // for a file without audio below.
        QTest::newRow("audio of unknown language")
            << QList<Track>{{1, "", ""}} << twoSubtitles << -1 << 3
            << QStringList{"Subtítulos: Español"};
        QTest::newRow("no audio at all") << QList<Track>{} << twoSubtitles << -1 << 3
                                         << QStringList{"Subtítulos: Español"};
        // Both tracks are Spanish and the forced one comes first, yet 4 is chosen: the description
        // outweighs the order. The notice adds that description after the language.
        QTest::newRow("full Spanish subtitles before forced ones")
            << english << QList<Track>{{3, "spa", "Forzados"}, {4, "spa", "Completos"}} << -1 << 4
            << QStringList{"Subtítulos: Español — Completos"};
        // Two-letter and three-letter codes both count: "es" on track 5 is Spanish, so it replaces
        // the 3 shown at the start.
        QTest::newRow("a Spanish file found beside the video")
            << english << QList<Track>{{3, "eng", ""}, {5, "es", ""}} << 3 << 5
            << QStringList{"Subtítulos: Español"};
        QTest::newRow("Spanish already shown: nothing to say")
            << english << twoSubtitles << 3 << 3 << QStringList{};
    }
    void subtitlesAtStart()
    {
        QFETCH(QList<Track>, audio);
        QFETCH(QList<Track>, subtitles);
        QFETCH(int, fileShows);
        QFETCH(int, shown);
        QFETCH(QStringList, notices);
        Session s;
        s.store.add({s.media(QStringLiteral("film.mkv"))}, true);
        s.opens(audio, subtitles, audio.isEmpty() ? -1 : audio.first().id, fileShows);
        QCOMPARE(s.store.subtitleTrack(), shown);
        // Checked on both sides, since the store could publish a track that the engine was never
        // told to show.
        QCOMPARE(s.engine->subtitleId, shown);
        QCOMPARE(s.notices, notices);
        // Only once, when the media starts: later events change nothing.
        s.engine->report(PlayerState::Paused);
        s.engine->report(PlayerState::Playing);
        // If the file already shows the right track, the engine gets no call at all; otherwise it
        // gets exactly one, and the pause and resume above must not add another.
        QCOMPARE(s.calls("setSubtitleTrack").size(), shown == fileShows ? 0 : 1);
    }

    void theCommandsCycleAndSay()
    {
        Session s;
        s.playVideo();
        // Audio wraps from 2 back to 1 with no "off" in between. Subtitles do have that stop: -1,
        // 3, 4, then -1 again.
        s.store.nextAudioTrack();
        s.store.nextAudioTrack();
        QCOMPARE(s.calls("setAudioTrack"), (QStringList{"setAudioTrack 2", "setAudioTrack 1"}));
        QCOMPARE(s.store.audioTrack(), 1);
        for (int i = 0; i < 3; ++i)
            s.store.nextSubtitleTrack();
        QCOMPARE(s.calls("setSubtitleTrack"),
                 (QStringList{"setSubtitleTrack 3", "setSubtitleTrack 4", "setSubtitleTrack -1"}));
        QCOMPARE(s.notices, (QStringList{"Audio: Inglés — Comentarios", "Audio: Español",
                                         "Subtítulos: Español", "Subtítulos: Inglés",
                                         "Subtítulos: desactivados"}));
        // A track the media does not have is no choice.
        s.store.setAudioTrack(9);
        // Id 9 is in neither list, so nothing reaches the engine and the call counts stay at 2 and
        // 3.
        s.store.setSubtitleTrack(9);
        QCOMPARE(s.calls("setAudioTrack").size(), 2);
        QCOMPARE(s.calls("setSubtitleTrack").size(), 3);
    }

    void theDelayMovesInStepsAndStartsAtZero()
    {
        Session s;
        s.playVideo();
        // Made after the video started, so it counts changes of the delay alone: 3 up, 5 down and
        // 1 reset make the 9 expected below.
        QSignalSpy choice(&s.store, &PlayerStore::trackChoiceChanged);
        for (int i = 0; i < 3; ++i)
            s.store.shiftSubtitleDelay(100);
        QCOMPARE(s.store.subtitleDelayMs(), 300);
        QCOMPARE(s.engine->subtitleDelay, 300);
        for (int i = 0; i < 5; ++i)
            s.store.shiftSubtitleDelay(-100);
        s.store.resetSubtitleDelay();
        // From 300 the five steps down pass through zero to -200. Positive values carry a plus
        // sign, negative ones the true minus U+2212 rather than a hyphen, and zero has no sign.
        QCOMPARE(s.notices,
                 (QStringList{"Subtítulos: +100 ms", "Subtítulos: +200 ms", "Subtítulos: +300 ms",
                              "Subtítulos: +200 ms", "Subtítulos: +100 ms", "Subtítulos: 0 ms",
                              "Subtítulos: \u2212100 ms", "Subtítulos: \u2212200 ms",
                              "Subtítulos: 0 ms"}));
        QCOMPARE(s.engine->subtitleDelay, 0);
        QCOMPARE(choice.size(), 9);

        s.store.shiftSubtitleDelay(100);
        // The 100 ms set just before belong to the previous video and must not carry over to this
        // one.
        s.store.add({s.media(QStringLiteral("otra.mkv"))}, true);
        QCOMPARE(s.store.subtitleDelayMs(), 0);

        // Without a video there is nothing to shift.
        s.store.stop();
        s.store.shiftSubtitleDelay(100);
        QCOMPARE(s.store.subtitleDelayMs(), 0);
    }

    void subtitleFilesGoWithAVideo()
    {
        Session s;
        s.playVideo();
        const qsizetype entries = s.store.playlist().items.size();
        // Dropped alone while a video plays: attached to it and shown, no new entry.
        const QUrl file = s.subtitles(QStringLiteral("otros/mis subtítulos.srt"));
        s.store.add({file}, true);
        QCOMPARE(s.store.playlist().items.size(), entries);
        // The log holds the bare file name, without its folder.
        QCOMPARE(s.calls("addSubtitleFile"), QStringList{"addSubtitleFile mis subtítulos.srt 1"});
        QCOMPARE(s.calls("stop").size(), 1); // only the one before the video started
        // The new track has no language and no description, so the notice names the file instead:
        // the store has to link track 5 to the file it just handed over.
        s.engineAddsTrack({5, "", ""});
        QCOMPARE(s.store.subtitleTrack(), 5);
        QCOMPARE(s.notices.last(), QStringLiteral("Subtítulos: «mis subtítulos.srt»"));

        // The same file again, by another path: shown, never loaded twice.
        s.store.setSubtitleTrack(-1);
        // The path differs but leads to the same file. Subtitles were turned off first, so finding
        // 5 again proves that the store chose the existing track.
        s.store.add({s.url(QStringLiteral("otros/../otros/mis subtítulos.srt"))}, true);
        QCOMPARE(s.calls("addSubtitleFile").size(), 1);
        QCOMPARE(s.store.subtitleTrack(), 5);
        QVERIFY(s.errors.isEmpty());
    }

    // A name that is no UTF-8 (copied from an old disk) still names its file: taken and shown.
    void aFileNamedInBytesIsTaken()
    {
        Session s;
        s.playVideo();
        // \xf3 is "ó" in Windows-1252, but followed by "n" it is not valid UTF-8. The path is put
        // together as bytes because a QString could not hold it unchanged.
        const QByteArray path = QFile::encodeName(s.dir.path()) + "/canci\xf3n.srt";
        const QByteArray text = "1\n00:00:01,000 --> 00:00:02,000\nHola\n";
        // Uses the system call directly, since QFile would pass the name through a QString.
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT, 0600);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, text.constData(), text.size()), text.size());
        ::close(fd);
        s.store.add({LocalPath::toUrl(path)}, true);
        ::unlink(path.constData());
        // The file is already deleted at this point, so a failed check does not leave it behind in
        // the folder.
        QVERIFY2(s.errors.isEmpty(), qPrintable(s.errors.join('\n')));
        QCOMPARE(s.calls("addSubtitleFile").size(), 1);
    }

    void aFileLibvlcFindsItselfIsShownNotLoadedAgain()
    {
        Session s;
        const QUrl video = s.media(QStringLiteral("película.mkv"));
        // Both files are written before the video is added: files that exist when playback starts
        // are ones libVLC finds by itself.
        s.subtitles(QStringLiteral("película.srt"));
        s.subtitles(QStringLiteral("película.es.srt"));
        s.store.add({video}, true);
        // libVLC adds the files it finds after the file's own tracks: the exact name first,
        // then the others alphabetically, each named after the language in its name.
        s.opens(twoAudio, {{3, "spa", ""}, {4, "eng", ""}, {5, "", ""}, {6, "es", ""}}, 1, 5);
        // "película.es.srt" is matched to track 6 through its language, and "película.srt", the
        // exact name, to track 5. Each is selected, and neither is loaded.
        s.store.add({s.url(QStringLiteral("película.es.srt"))}, true);
        s.store.add({s.url(QStringLiteral("película.srt"))}, true);
        QVERIFY(s.calls("addSubtitleFile").isEmpty());
        QCOMPARE(s.calls("setSubtitleTrack"),
                 (QStringList{"setSubtitleTrack 6", "setSubtitleTrack 5"}));
    }

    void aFileMadeBesideTheVideoAfterItStartedIsLoaded()
    {
        Session s;
        s.store.add({s.media(QStringLiteral("película.mkv"))}, true);
        s.opens(twoAudio, twoSubtitles, 1);
        // Saved there while the film plays (libVLC looked before), then dropped.
        QTest::qWait(50); // file times follow a clock that may lag by a tick
        // The name is one libVLC would find, but the file is newer than the start of playback, so
        // no track can stand for it and it has to be loaded.
        const QUrl late = s.subtitles(QStringLiteral("película.es.srt"));
        s.store.add({late}, true);
        QCOMPARE(s.calls("addSubtitleFile"), QStringList{"addSubtitleFile película.es.srt 1"});
    }

    void theOpenPanelAsksForSubtitlesInTheVideosFolder()
    {
        Session s;
        std::optional<OpenPanelRequest> asked;
        std::function<void(const QList<QUrl>&)> answer;
        // Keeps the callback instead of answering at once, so the test decides when the user's
        // choice arrives.
        s.store.setFileChooser([&](const OpenPanelRequest& request, auto chosen) {
            asked = request;
            answer = chosen;
        });
        s.store.chooseSubtitleFiles(); // nothing playing: no panel
        QVERIFY(!asked);
        s.playVideo(QStringLiteral("cine/película.mkv"));
        s.store.chooseSubtitleFiles();
        QVERIFY(asked);
        QCOMPARE(asked->title, QStringLiteral("Añadir archivo de subtítulos"));
        QCOMPARE(asked->message,
                 QStringLiteral("Selecciona un archivo de subtítulos para «película.mkv»."));
        QCOMPARE(asked->nameFilters,
                 QStringList{QStringLiteral("Subtítulos (*.srt *.ass *.ssa *.vtt *.sub)")});
        // The panel opens in the folder of the playing video, here "cine", not in the session's
        // root.
        QCOMPARE(asked->directory, s.path(QStringLiteral("cine")));
        answer({s.subtitles(QStringLiteral("otros/elegidos.srt"))});
        QCOMPARE(s.calls("addSubtitleFile"), QStringList{"addSubtitleFile elegidos.srt 1"});
        QCOMPARE(s.store.playlist().items.size(), 1);

        // An answer that comes once another video plays is not for it.
        s.store.chooseSubtitleFiles();
        // The kept answer belongs to the request made for "película.mkv". With another video
        // playing it is dropped, and the count stays at 1.
        s.playVideo(QStringLiteral("otra.mkv"));
        answer({s.subtitles(QStringLiteral("otros/tarde.srt"))});
        QCOMPARE(s.calls("addSubtitleFile").size(), 1);
    }

    void droppedWithVideosAFileGoesWithItsNamesake()
    {
        Session s;
        const QUrl a = s.media(QStringLiteral("a.mkv"));
        const QUrl b = s.media(QStringLiteral("b.mkv"));
        // In another folder, so that libVLC would not find them by itself.
        const QUrl forB = s.subtitles(QStringLiteral("subtítulos/b.es.srt"));
        const QUrl loose = s.subtitles(QStringLiteral("subtítulos/suelto.srt"));
        // The order is mixed on purpose. The two videos become entries; "b.es.srt" goes with b.mkv
        // once its language part is set aside, while "suelto.srt" has no namesake and goes with
        // the first video, a.mkv.
        s.store.add({forB, a, b, loose}, true);
        QCOMPARE(s.store.playlist().items.size(), 2);
        QCOMPARE(s.engine->currentItem()->url, a);
        QCOMPARE(s.engine->currentItem()->options.subtitleFiles, QList<QUrl>{loose});
        s.store.next();
        // The file waited with its own entry and is handed over when b.mkv starts, not when it was
        // dropped.
        QCOMPARE(s.engine->currentItem()->options.subtitleFiles, QList<QUrl>{forB});
        QVERIFY(s.errors.isEmpty());
    }

    void aBadFileDroppedWithAVideoIsSaidOnceTheVideoPlays()
    {
        Session s;
        const QUrl video = s.media(QStringLiteral("a.mkv"));
        QVERIFY(QDir().mkpath(s.path(QStringLiteral("otros"))));
        // Empty content makes the file unusable although its name matches a.mkv, so the match
        // alone is not enough to attach it.
        QVERIFY(writeFile(s.path(QStringLiteral("otros/a.srt")), {}));
        s.store.add({video, s.url(QStringLiteral("otros/a.srt"))}, true);
        QCOMPARE(s.store.playlist().items.size(), 1);
        QCOMPARE(s.engine->currentItem()->url, video);
        QVERIFY(s.engine->currentItem()->options.subtitleFiles.isEmpty());
        // The video starts all the same, and the message is still standing afterwards: starting
        // playback must not clear it.
        QCOMPARE(s.store.error(),
                 std::optional<QString>(cannotLoad("a.srt", "el archivo está vacío.")));
    }

    void theCommandLinesFileGoesWithTheFirstVideo()
    {
        Session s;
        const QUrl forB = s.subtitles(QStringLiteral("subtítulos/b.srt"));
        // Must come before the add, because it applies to the next files added.
        s.store.attachToNextAdded({forB});
        s.store.add({s.media(QStringLiteral("a.mkv")), s.media(QStringLiteral("b.mkv"))}, true);
        // "b.srt" goes with a.mkv: for files from the command line, being first counts and the
        // name does not.
        QCOMPARE(s.engine->currentItem()->options.subtitleFiles, QList<QUrl>{forB});
        // libVLC shows the first file given with the media; the store asks for it too.
        s.opens(twoAudio, {{3, "spa", ""}, {4, "eng", ""}, {5, "", ""}}, 1, 5);
        QCOMPARE(s.store.subtitleTrack(), 5);
        s.store.next();
        // The files are used up by the first video, so b.mkv gets none even though it shares the
        // name.
        QVERIFY(s.engine->currentItem()->options.subtitleFiles.isEmpty());
    }

    void subtitleFilesNeedAVideo()
    {
        Session s;
        const QUrl file = s.subtitles(QStringLiteral("suelto.srt"));
        s.store.add({file}, true);
        QVERIFY(s.store.playlist().items.isEmpty());
        // A refused subtitle file does not become a playlist entry either.
        QCOMPARE(s.errors, QStringList{cannotLoad(
                               "suelto.srt", "no hay ningún vídeo en reproducción al que añadirlos.")});

        // Nor does an audio file take them.
        s.errors.clear();
        s.store.add({s.media(QStringLiteral("canción.mp3"))}, true);
        // Sets the tracks by hand instead of calling opens, which would also give the media a
        // picture.
        s.engine->audio = {{1, "", ""}};
        s.engine->reportTracks();
        s.engine->report(PlayerState::Playing);
        s.store.add({file}, true);
        QCOMPARE(s.errors.size(), 1);
        QVERIFY(s.calls("addSubtitleFile").isEmpty());
    }

    void badSubtitleFilesAreRefusedAndPlaybackGoesOn_data()
    {
        QTest::addColumn<QString>("name");
        // Tells the test how to make the file. "missing" has no branch there, so nothing is
        // created for it.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("empty") << "vacío.srt" << "empty" << "el archivo está vacío.";
        QTest::newRow("binary") << "binario.srt" << "binary" << "no es un archivo de texto.";
        QTest::newRow("50 MB") << "enorme.srt" << "huge"
                               << "ocupa más de 20 MB, demasiado para un archivo de subtítulos.";
        QTest::newRow("missing") << "no-existe.srt" << "missing" << "el archivo no existe.";
        QTest::newRow("unreadable") << "sin-permiso.srt" << "unreadable"
                                    << "no tienes permiso para leerlo.";
        QTest::newRow("FIFO") << "tubería.srt" << "fifo"
                              << "no es un archivo normal, sino una carpeta, una tubería o un "
                                 "dispositivo.";
        QTest::newRow("folder") << "carpeta.srt" << "folder"
                                << "no es un archivo normal, sino una carpeta, una tubería o un "
                                   "dispositivo.";
        QTest::newRow("text that is no subtitles")
            << "notas.srt" << "notes"
            << "no contiene subtítulos en un formato que Quivera conozca (SubRip, ASS, SSA, "
               "WebVTT o SUB).";
        QTest::newRow("UTF-16 without its mark") << "utf16.srt" << "utf16" << "no es un archivo de texto.";
    }
    void badSubtitleFilesAreRefusedAndPlaybackGoesOn()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        Session s;
        const QString path = s.path(QStringLiteral("otros/") + name);
        QDir().mkpath(s.path(QStringLiteral("otros")));
        if (kind == "empty") {
            QVERIFY(writeFile(path, {}));
        } else if (kind == "binary") {
            // A repeatable pattern: i = 0 gives 0, i = 1 gives 7919 % 251 = 138, and a zero byte
            // returns every 251 bytes, which text does not contain.
            QByteArray bytes(4096, '\0');
            for (int i = 0; i < bytes.size(); ++i)
                bytes[i] = static_cast<char>((i * 7919) % 251);
            QVERIFY(writeFile(path, bytes));
        } else if (kind == "huge") {
            QFile file(path);
            // resize sets the length without writing 50 MB of data, so the row stays quick.
            QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(50 * 1000 * 1000));
        } else if (kind == "unreadable") {
            QVERIFY(writeSubtitleFile(path, QStringLiteral("Hola")));
            QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
            // Some users, such as root, read files whatever their permissions, and then the
            // refusal cannot be produced.
            if (!obeyFilePermissions(path))
                QSKIP("this user reads every file");
        } else if (kind == "fifo") {
            // Opening a FIFO for reading blocks until someone writes to it, so the store has to
            // look at the file type first; otherwise this row would hang.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == "folder") {
            QVERIFY(QDir().mkpath(path));
        } else if (kind == "notes") {
            QVERIFY(writeFile(path, "Comprar pan.\nLlamar a Núñez.\n"));
        } else if (kind == "utf16") {
            // The encoder writes no byte order mark by default. Without one, "H" is the bytes 48
            // 00, and the zero bytes make the file look binary.
            QStringEncoder utf16(QStringEncoder::Utf16LE);
            QVERIFY(writeFile(path, utf16(srtText(QStringLiteral("Hola")))));
        }
        s.playVideo();
        const QList<PlaylistItem> entries = s.store.playlist().items;
        // Taken once the video plays, so that the comparison below proves the bad file caused no
        // engine call at all, not even a stop.
        const QStringList before = s.engine->calls;
        s.store.add({QUrl::fromLocalFile(path)}, true);
        QCOMPARE(s.errors, QStringList{cannotLoad(name, reason)});
        QCOMPARE(s.engine->calls, before);
        QCOMPARE(s.store.playlist().items, entries);
        QCOMPARE(s.store.subtitleTracks(), twoSubtitles);
        QVERIFY(s.store.isPlaying());
        // Several bad files at once: still one message.
        s.errors.clear();
        // Clearing the session's list does not take the alert down. This does, and without it the
        // next message would come as a notice.
        s.store.setError(std::nullopt);
        // "tampoco.srt" was never created, so both files are bad: the first gives the reason and
        // the other is just counted.
        s.store.add({QUrl::fromLocalFile(path), s.url(QStringLiteral("tampoco.srt"))}, true);
        const QString both = cannotLoad(name, reason) + " (y otro archivo con problemas)";
        QCOMPARE(s.errors, QStringList{both});
        // While a message is up, the next one is a notice: the alert never stacks.
        s.store.add({QUrl::fromLocalFile(path)}, true);
        QCOMPARE(s.errors, QStringList{both});
        QCOMPARE(s.notices.last(), cannotLoad(name, reason));
    }

    void everyTextEncodingIsTaken_data()
    {
        QTest::addColumn<TextEncoding>("encoding");
        QTest::newRow("UTF-8") << TextEncoding::Utf8;
        QTest::newRow("UTF-8 with BOM") << TextEncoding::Utf8Bom;
        QTest::newRow("UTF-16 LE with BOM") << TextEncoding::Utf16LeBom;
        QTest::newRow("Windows-1252") << TextEncoding::Windows1252;
    }
    void everyTextEncodingIsTaken()
    {
        QFETCH(TextEncoding, encoding);
        Session s;
        s.playVideo();
        // The line is full of accented letters, whose bytes differ between the encodings; in
        // Windows-1252 they are not valid UTF-8, so a UTF-8 check alone would refuse the file.
        s.store.add({s.subtitles(QStringLiteral("otros/señor.srt"),
                                 QStringLiteral("¿Qué pasó, señor Núñez?"), encoding)},
                    true);
        QVERIFY(s.errors.isEmpty());
        QCOMPARE(s.calls("addSubtitleFile").size(), 1);
    }

    void theRememberedChoiceComesBack()
    {
        Session s;
        const QUrl film = s.media(QStringLiteral("película.mkv"));
        const QUrl attached = s.subtitles(QStringLiteral("otros/fans.srt"));
        // The source below captures this by reference: it answers empty at the first start and
        // with the stored choice once the test has filled it.
        std::optional<PlayerStore::TrackChoice> remembered;
        QList<QUrl> asked;
        s.store.setTrackChoiceSource([&](const QUrl& media) {
            asked << media;
            return remembered;
        });
        QSignalSpy changed(&s.store, &PlayerStore::trackChoiceChanged);
        s.store.add({film}, true);
        s.opens(twoAudio, twoSubtitles, 1);
        s.store.setAudioTrack(2);
        s.store.setSubtitleTrack(4);
        s.store.shiftSubtitleDelay(300);
        s.store.add({attached}, true);
        // One signal for each of the audio track, the subtitle track, the delay and the attached
        // file.
        QCOMPARE(changed.size(), 4);
        remembered = s.store.trackChoice();
        QCOMPARE(remembered->audio, (Track{2, "eng", "Comentarios"}));
        // Still track 4: the engine has not reported a track for the attached file, so attaching
        // it does not change the choice.
        QCOMPARE(remembered->subtitles, (Track{4, "eng", ""}));
        QCOMPARE(remembered->subtitleDelayMs, 300);
        QCOMPARE(remembered->subtitleFiles, QList<QUrl>{attached});

        // Next time: the same choices once the tracks are known, the file given with the media.
        s.store.stop();
        // Empties the log so that the checks below count just the calls of the second start.
        s.engine->calls.clear();
        s.store.play(s.store.playlist().items.first().id);
        QCOMPARE(asked, (QList<QUrl>{film, film}));
        QCOMPARE(s.engine->currentItem()->options.subtitleFiles, QList<QUrl>{attached});
        // Track 5 stands for the file given with the media. It must not win over the remembered
        // track 4.
        s.opens(twoAudio, twoSubtitles + QList<Track>{{5, "", ""}}, 1);
        // Each choice is sent once. The file itself travels in the media's options instead of
        // through addSubtitleFile.
        QCOMPARE(s.calls("setAudioTrack"), QStringList{"setAudioTrack 2"});
        QCOMPARE(s.calls("setSubtitleTrack"), QStringList{"setSubtitleTrack 4"});
        QCOMPARE(s.calls("setSubtitleDelay"), QStringList{"setSubtitleDelay 300"});
        QCOMPARE(s.store.subtitleDelayMs(), 300);

        // "None shown" is a choice too, over the file's own.
        remembered->subtitles = Track{};
        s.store.stop();
        s.store.play(s.store.playlist().items.first().id);
        // The file starts with track 4 shown, and the remembered empty track turns it off. Having
        // no remembered choice would have left 4, since the audio is Spanish.
        s.opens(twoAudio, twoSubtitles, 1, 4);
        QCOMPARE(s.store.subtitleTrack(), -1);
        QCOMPARE(s.engine->subtitleId, -1);
    }
};

QTEST_GUILESS_MAIN(StoreTracksTest)
#include "tst_storetracks.moc"

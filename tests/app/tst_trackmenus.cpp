/*
 * Drives one running program through its track menus and keys, and checks each choice at several
 * levels: the ticks in the menu, the track id in the engine, the tone in the sound output and the
 * text read off the video. The program and the two menu pointers are set up once and shared by the
 * cases, which run in the order declared. Each case that plays something sets the playlist or the
 * tracks it needs, so what an earlier one left behind does not decide its result.
 */
#include "app/quiveraapp.h"
#include "core/playerstore.h"
#include "support/screentext.h"
#include "support/soundmonitor.h"
#include "support/testmedia.h"
#include "support/windowtesting.h"

#include <QAbstractItemView>
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

#include <memory>

// The Audio and Subtítulos menus of the real program against libVLC: what they list for each
// kind of file, what choosing from them and their keys does to what is heard and shown.
namespace {

constexpr int timeout = 20000;
// The first subtitle a fresh rig draws waits for fontconfig to build its cache.
constexpr int firstDrawTimeout = 90000;
// The two subtitle tracks of tracks.mkv carry different lines, so the text on screen tells which
// track is drawn.
const QString spanishLine = QStringLiteral("¿Qué pasó, señor Núñez?");
const QString englishLine = QStringLiteral("What happened, Mister Nunez?");

// "Español*" for the ticked item; the commands below the tracks are left out.
QStringList trackItems(const QMenu* menu)
{
    QStringList items;
    for (const QAction* action : menu->actions()) {
        if (action->isSeparator())
            break;
        items << action->text() + (action->isChecked() ? QStringLiteral("*") : QString());
    }
    return items;
}

// Puts a whole menu into one string that a data row can hold. An enabled menu with two tracks
// gives "Español*, Inglés"; a disabled one without tracks gives just "(off) ", with its trailing
// space.
QString menuState(const QMenu* menu)
{
    return (menu->menuAction()->isEnabled() ? QStringLiteral("") : QStringLiteral("(off) ")) +
           trackItems(menu).join(QStringLiteral(", "));
}

} // namespace

class TrackMenusTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The sandbox has to be in place before the program is built and to outlast it, which is
        // why only the program is reset in cleanupTestCase.
        settings_ = std::make_unique<SettingsSandbox>();
        app_ = std::make_unique<QuiveraApp>(QStringList{"quivera"});
        app_->start();
        QVERIFY(QTest::qWaitForWindowExposed(app_->mainWindow()));
        // The window owns both menus, so these pointers are good only until the program is reset.
        audio_ = app_->mainWindow()->findChild<QMenu*>(QStringLiteral("audioMenu"));
        subtitles_ = app_->mainWindow()->findChild<QMenu*>(QStringLiteral("subtitlesMenu"));
        QVERIFY(audio_ && subtitles_);
    }
    void cleanupTestCase() { app_.reset(); }

    void theMenuBarKeepsItsOrder()
    {
        QStringList titles;
        for (QAction* menu : app_->mainWindow()->menuBar()->actions())
            titles << menu->text();
        // The ampersands are compared too, so this also pins the access keys: A, R, E, U, S, V and
        // Y, with no letter used twice.
        QCOMPARE(titles, (QStringList{"&Archivo", "&Reproducción", "V&elocidad", "A&udio",
                                      "&Subtítulos", "&Ventana", "A&yuda"}));
    }

    void theMenusListEachFilesTracks_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("audio");
        QTest::addColumn<QString>("subtitles");
        QTest::addColumn<int>("audioId");    // the engine's chosen tracks
        QTest::addColumn<int>("subtitleId");
        // An id of -1 means that no track is chosen. "Desactivados" stays ticked even when the
        // subtitle menu is disabled.
        QTest::newRow("nothing playing") << "" << "(off) " << "(off) Desactivados*" << -1 << -1;
        QTest::newRow("Spanish audio, two of each")
            << "tracks.mkv" << "Español*, Inglés — Comentarios"
            << "Desactivados*, Español, Inglés" << 1 << -1;
        // Subtitle ids come after the audio ones: with a single audio track Spanish is 2 here,
        // while in tracks.mkv, with two, it is 3.
        QTest::newRow("English audio: Spanish subtitles shown")
            << "english.mkv" << "Inglés*" << "Desactivados, Español*, Inglés" << 1 << 2;
        QTest::newRow("the file shows its English subtitles")
            << "subdefault.mkv" << "Español*" << "Desactivados, Español, Inglés*" << 1 << 3;
        // A track without a known language is listed by its number.
        QTest::newRow("MP4, nothing known of its audio")
            << "tracks.mp4" << "Pista 1*" << "Desactivados, Español*" << 1 << 2;
        QTest::newRow("audio only") << "audio.mp3" << "Pista 1*" << "(off) Desactivados*" << 0
                                    << -1;
    }
    void theMenusListEachFilesTracks()
    {
        QFETCH(QString, file);
        QFETCH(QString, audio);
        QFETCH(QString, subtitles);
        QFETCH(int, audioId);
        QFETCH(int, subtitleId);
        PlayerStore& store = app_->store();
        // The row without a file stops here, so it also checks that the menus empty again after an
        // earlier file.
        store.clear();
        if (!file.isEmpty()) {
            store.add({testMediaUrl(file)}, true);
            QTRY_VERIFY_WITH_TIMEOUT(store.isPlaying(), timeout);
        }
        // Tracks can turn up after playback has begun, so both menus are waited for. The engine is
        // asked separately below, since a tick shows only what the program believes is chosen.
        QTRY_COMPARE_WITH_TIMEOUT(menuState(audio_), audio, timeout);
        QTRY_COMPARE_WITH_TIMEOUT(menuState(subtitles_), subtitles, timeout);
        QTRY_COMPARE_WITH_TIMEOUT(store.enginePlayer().audioTrack(), audioId, timeout);
        QTRY_COMPARE_WITH_TIMEOUT(store.enginePlayer().subtitleTrack(), subtitleId, timeout);
    }

    void choosingATrackIsHeardAndSeen()
    {
        PlayerStore& store = app_->store();
        store.clear();
        // The tones are recognised from real sound output, so the volume must be up and the mute
        // off, whatever was set before.
        store.setVolume(80);
        store.setMuted(false);
        store.add({testMediaUrl(QStringLiteral("tracks.mkv"))}, true);
        // Both tracks must be listed before one is triggered, because trackItem ends the run when
        // it finds no match.
        QTRY_COMPARE_WITH_TIMEOUT(trackItems(audio_).size(), 2, timeout);
        // The first track sounds at 440 Hz and the second at 660 Hz. Hearing 440 first proves that
        // the later 660 comes from the choice.
        QCOMPARE(waitForTone(440, {440, 660}, timeout), 440);

        trackItem(audio_, QStringLiteral("Inglés — Comentarios"))->trigger();
        QCOMPARE(waitForTone(660, {440, 660}, timeout), 660);
        QTRY_COMPARE_WITH_TIMEOUT(store.enginePlayer().audioTrack(), 2, timeout);
        QCOMPARE(trackItems(audio_), (QStringList{"Español", "Inglés — Comentarios*"}));

        trackItem(subtitles_, QStringLiteral("Español"))->trigger();
        QCOMPARE(waitForScreenText(surface(), subtitleBand(surface()), spanishLine,
                                   firstDrawTimeout),
                 spanishLine);
        QTRY_COMPARE_WITH_TIMEOUT(store.enginePlayer().subtitleTrack(), 3, timeout);
        QCOMPARE(trackItems(subtitles_), (QStringList{"Desactivados", "Español*", "Inglés"}));
        keepScreenshot(QStringLiteral("tracks-playing"));
        showMenu(audio_, QStringLiteral("audio-menu"));
        showMenu(subtitles_, QStringLiteral("subtitles-menu"));

        trackItem(subtitles_, QStringLiteral("Desactivados"))->trigger();
        // An empty expected text means waiting until the subtitle band has nothing left to read.
        QCOMPARE(waitForScreenText(surface(), subtitleBand(surface()), QString(), timeout),
                 QString());
        QTRY_COMPARE_WITH_TIMEOUT(store.enginePlayer().subtitleTrack(), -1, timeout);
    }

    void theKeysCycleTracksAndShiftTheSubtitles()
    {
        PlayerStore& store = app_->store();
        // The case before this one leaves tracks.mkv loaded, so it is loaded again only when
        // needed, as when this case runs alone.
        if (store.audioTracks().size() != 2) {
            store.clear();
            store.add({testMediaUrl(QStringLiteral("tracks.mkv"))}, true);
            QTRY_COMPARE_WITH_TIMEOUT(store.audioTracks().size(), 2, timeout);
        }
        QTRY_VERIFY_WITH_TIMEOUT(store.acceptsSubtitles(), timeout);
        // A known start makes the cycling predictable: audio 1, subtitles off, no delay. It is set
        // before notices are collected, so the list compared at the end holds only what the keys
        // caused.
        store.setAudioTrack(1);
        store.setSubtitleTrack(-1);
        store.resetSubtitleDelay();
        QStringList notices;
        connect(&store, &PlayerStore::noticeRequested, this,
                [&](const QString& text) { notices << text; });
        QMainWindow* main = app_->mainWindow();
        main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main));
        // From the playlist, which searches its entries by the letters typed.
        auto* list = main->findChild<QWidget*>(QStringLiteral("playlistView"))
                         ->findChild<QAbstractItemView*>();
        QVERIFY(list);
        list->setFocus(Qt::OtherFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), list);
        // The key goes to whichever widget has the focus at that moment, as it would from a
        // keyboard, and not straight to the command.
        const auto press = [](Qt::Key key) {
            QTest::keyClick(QApplication::focusWidget(), key);
        };

        press(Qt::Key_B);
        QCOMPARE(waitForTone(660, {440, 660}, timeout), 660);
        QTRY_COMPARE_WITH_TIMEOUT(store.enginePlayer().audioTrack(), 2, timeout);
        // From off, the first press picks Spanish and the second English, which is engine track 4.
        press(Qt::Key_V);
        QCOMPARE(waitForScreenText(surface(), subtitleBand(surface()), spanishLine,
                                   firstDrawTimeout),
                 spanishLine);
        press(Qt::Key_V);
        QCOMPARE(waitForScreenText(surface(), subtitleBand(surface()), englishLine, timeout),
                 englishLine);
        QTRY_COMPARE_WITH_TIMEOUT(store.enginePlayer().subtitleTrack(), 4, timeout);
        // Three steps of +100 ms make 300, one step back leaves 200, and J returns the delay to 0.
        for (int i = 0; i < 3; ++i)
            press(Qt::Key_H);
        press(Qt::Key_G);
        QTRY_COMPARE_WITH_TIMEOUT(store.enginePlayer().subtitleDelayMs(), 200, timeout);
        press(Qt::Key_J);
        QTRY_COMPARE_WITH_TIMEOUT(store.enginePlayer().subtitleDelayMs(), 0, timeout);
        // Eight key presses give eight notices, in order, and each delay notice tells the new
        // total and not the step.
        QCOMPARE(notices, (QStringList{"Audio: Inglés — Comentarios", "Subtítulos: Español",
                                       "Subtítulos: Inglés", "Subtítulos: +100 ms",
                                       "Subtítulos: +200 ms", "Subtítulos: +300 ms",
                                       "Subtítulos: +200 ms", "Subtítulos: 0 ms"}));
    }

private:
    QWidget* surface() const
    {
        return app_->mainWindow()->findChild<QWidget*>(QStringLiteral("videoSurface"));
    }

    // Finds an item by its exact text. A missing one aborts the whole run, so callers can use the
    // result without a null check.
    static QAction* trackItem(const QMenu* menu, const QString& text)
    {
        for (QAction* action : menu->actions()) {
            if (action->text() == text)
                return action;
        }
        qFatal("no item %s", qPrintable(text));
    }

    // Opens the menu from the menu bar for a screenshot (QUIVERA_SHOTS_DIR), then closes it.
    void showMenu(QMenu* menu, const QString& name)
    {
        // Without the variable nothing is opened, so an ordinary run skips the pauses.
        if (qEnvironmentVariableIsEmpty("QUIVERA_SHOTS_DIR"))
            return;
        app_->mainWindow()->menuBar()->setActiveAction(menu->menuAction());
        QTRY_VERIFY(menu->isVisible());
        // Leaves the menu time to be painted before the picture is taken.
        QTest::qWait(300);
        keepScreenshot(name);
        menu->close();
        QTRY_VERIFY(!menu->isVisible());
    }

    // Members are destroyed in reverse order, so the sandbox also outlives the program if cleanup
    // never ran.
    std::unique_ptr<SettingsSandbox> settings_;
    std::unique_ptr<QuiveraApp> app_;
    QMenu* audio_ = nullptr;
    QMenu* subtitles_ = nullptr;
};

QTEST_MAIN(TrackMenusTest)
#include "tst_trackmenus.moc"

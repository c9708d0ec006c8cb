/*
 * Starts the program on a throwaway folder holding two copies of one clip and a subtitle file,
 * then follows that file through it. The checks go in order from the playlist to the store's track
 * list, the engine's chosen track and finally the text on screen. Nearly all of them wait, because
 * each stage is reached later in the event loop, so the first one to fail shows how far the file
 * got.
 */
#include "app/commandline.h"
#include "app/quiveraapp.h"
#include "core/playerstore.h"
#include "support/screentext.h"
#include "support/subtitlefiles.h"
#include "support/testmedia.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// "quivera --sub-file=RUTA a.mkv b.mkv" as main starts it, against libVLC: the file goes with
// the first video, even when it is named like the second, and is shown.
class SubFileTest : public QObject {
    Q_OBJECT
private slots:
    void theFileGoesWithTheFirstVideoAndIsShown()
    {
        SettingsSandbox settings;
        QTemporaryDir dir;
        // The accented folder name puts a non-ASCII character in the path given to the option.
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("subtítulos")));
        const QString first = dir.filePath(QStringLiteral("a.mkv"));
        const QString second = dir.filePath(QStringLiteral("b.mkv"));
        QVERIFY(QFile::copy(testMediaPath(QStringLiteral("english-plain.mkv")), first));
        QVERIFY(QFile::copy(testMediaPath(QStringLiteral("english-plain.mkv")), second));
        const QString line = QStringLiteral("¿Qué pasó, señor Núñez?");
        const QString subtitles = dir.filePath(QStringLiteral("subtítulos/b.srt"));
        // In Windows-1252 the "ñ" is the single byte F1, which is not valid UTF-8 here, so the
        // line reads correctly on screen only if the encoding is recognised.
        QVERIFY(writeSubtitleFile(subtitles, line, TextEncoding::Windows1252));

        const QStringList arguments{"quivera", "--sub-file=" + subtitles, first, second};
        QVERIFY(!answerWithoutStarting(arguments));
        auto app = std::make_unique<QuiveraApp>(arguments);
        app->start(fileArguments(arguments));
        QVERIFY(QTest::qWaitForWindowExposed(app->mainWindow()));
        PlayerStore& store = app->store();
        QTRY_COMPARE_WITH_TIMEOUT(store.playlist().items.size(), 2, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(store.subtitleTracks().size(), 1, 20000);
        // Calling first() needs a list that is not empty, which the wait above ensures.
        QTRY_COMPARE_WITH_TIMEOUT(store.enginePlayer().subtitleTrack(),
                                  store.subtitleTracks().first().id, 20000);
        // Both clips have the same content, so only the URL tells which one is playing.
        QCOMPARE(store.enginePlayer().mediaUrl(), QUrl::fromLocalFile(first));
        QWidget* surface = app->mainWindow()->findChild<QWidget*>(QStringLiteral("videoSurface"));
        QVERIFY(surface);
        // The first subtitle a fresh rig draws waits for fontconfig to build its cache.
        QCOMPARE(waitForScreenText(surface, subtitleBand(surface), line, 90000), line);
        QVERIFY(!store.error());
        app.reset();
    }
};

QTEST_MAIN(SubFileTest)
#include "tst_subfile.moc"

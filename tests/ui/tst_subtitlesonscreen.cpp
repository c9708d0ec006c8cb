/*
 * Fills a temporary directory with a video or subtitle files, plays a video in a ContentWindow and
 * compares the store, the engine's own player and, where a line should show, the text on the
 * screen. init() and cleanup() run around each test and each data row, so each starts with a new
 * window and an empty directory, and rows can reuse the same file names. Dropped files go in
 * through drop(), which sends the events a drag would cause. The screen is read after the engine
 * has selected the track, since nothing can be drawn before that.
 */
#include "core/playerstore.h"
#include "support/contentwindow.h"
#include "support/filepermissions.h"
#include "support/screentext.h"
#include "support/subtitlefiles.h"
#include "support/testmedia.h"
#include "ui/contentview.h"

#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <sys/stat.h>

// Subtitles as a viewer sees them: the main window's content on the real engine, the line read
// back from the screen over the video with tesseract. Subtitle files beside the video in every
// text encoding, a file dropped on the window, and files that cannot be subtitles.
namespace {

constexpr int timeout = 20000;
// The first subtitle a fresh rig draws waits for fontconfig to build its cache.
constexpr int firstDrawTimeout = 90000;
// The ¿ and the accented letters here are one byte in Windows-1252 but two in UTF-8: ó is F3 in
// one and C3 B3 in the other. A file read in the wrong encoding therefore cannot give this line.
const QString line = QStringLiteral("¿Qué pasó, señor Núñez?");

QString encodingName(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf8:
        return QStringLiteral("UTF-8");
    case TextEncoding::Utf8Bom:
        return QStringLiteral("UTF-8 BOM");
    case TextEncoding::Utf16LeBom:
        return QStringLiteral("UTF-16 LE BOM");
    case TextEncoding::Windows1252:
        return QStringLiteral("Windows-1252");
    }
    return {};
}

} // namespace

class SubtitlesOnScreenTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        QVERIFY(dir_.isValid());
        main_ = std::make_unique<ContentWindow>();
        QVERIFY(main_->show());
    }
    void cleanup()
    {
        // The window goes first, so no player is left using the files when they are deleted.
        main_.reset();
        // Removes the directory itself and makes it again at the same path, which dir_ goes on
        // using. Without this the next row's QFile::copy would fail, because it does not
        // overwrite.
        QDir(dir_.path()).removeRecursively();
        QDir().mkpath(dir_.path());
    }

    void filesBesideTheVideoAreShownInEveryEncoding_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<TextEncoding>("encoding");
        // Three names by four encodings make 12 rows: the video's base name alone, and with a two
        // or three letter language code before the extension.
        for (const char* name : {"película.srt", "película.es.srt", "película.spa.srt"}) {
            for (TextEncoding encoding : {TextEncoding::Utf8, TextEncoding::Utf8Bom,
                                          TextEncoding::Utf16LeBom, TextEncoding::Windows1252}) {
                const QString row = QString::fromUtf8(name) + QStringLiteral(" in ") +
                                    encodingName(encoding);
                QTest::newRow(row.toUtf8().constData()) << QString::fromUtf8(name) << encoding;
            }
        }
    }
    void filesBesideTheVideoAreShownInEveryEncoding()
    {
        QFETCH(QString, name);
        QFETCH(TextEncoding, encoding);
        // English audio and no subtitles of its own.
        const QString video = dir_.filePath(QStringLiteral("película.mkv"));
        QVERIFY(QFile::copy(testMediaPath(QStringLiteral("english-plain.mkv")), video));
        // Written before the video is added, because the file is picked up while the video is
        // opened.
        QVERIFY(writeSubtitleFile(dir_.filePath(name), line, encoding));

        PlayerStore& store = main_->store;
        store.add({QUrl::fromLocalFile(video)}, true);
        // libVLC loads the file by itself, once, and shows it; the store agrees.
        QTRY_COMPARE_WITH_TIMEOUT(store.subtitleTracks().size(), 1, timeout);
        const int track = store.subtitleTracks().first().id;
        QTRY_COMPARE_WITH_TIMEOUT(store.enginePlayer().subtitleTrack(), track, timeout);
        // The engine's event reaches the store a moment after its reading.
        QTRY_COMPARE_WITH_TIMEOUT(store.subtitleTrack(), track, timeout);
        const QString read = waitForScreenText(surface(), subtitleBand(surface()), line,
                                               firstDrawTimeout);
        qInfo("%s | %s | %s", qPrintable(name), qPrintable(encodingName(encoding)),
              qPrintable(read));
        QCOMPARE(read, line);
        // Checked again after the wait for the screen, so a second copy loaded late is noticed.
        QCOMPARE(store.subtitleTracks().size(), 1);
        if (name == QStringLiteral("película.es.srt"))
            keepScreenshot(QStringLiteral("spanish-subtitle"));
    }

    void aFileDroppedOnTheWindowIsShown()
    {
        const QString video = dir_.filePath(QStringLiteral("película.mkv"));
        QVERIFY(QFile::copy(testMediaPath(QStringLiteral("english-plain.mkv")), video));
        // Another base name in a subfolder keeps the file from being loaded with the video; the
        // empty track list before the drop confirms it.
        QVERIFY(QDir(dir_.path()).mkpath(QStringLiteral("otros")));
        const QString file = dir_.filePath(QStringLiteral("otros/traducción.srt"));
        QVERIFY(writeSubtitleFile(file, line, TextEncoding::Windows1252));

        PlayerStore& store = main_->store;
        store.add({QUrl::fromLocalFile(video)}, true);
        QTRY_VERIFY_WITH_TIMEOUT(store.isPlaying() && store.acceptsSubtitles(), timeout);
        QVERIFY(store.subtitleTracks().isEmpty());
        QVERIFY(drop({QUrl::fromLocalFile(file)}));
        QTRY_COMPARE_WITH_TIMEOUT(store.subtitleTracks().size(), 1, timeout);
        QTRY_COMPARE_WITH_TIMEOUT(store.enginePlayer().subtitleTrack(),
                                  store.subtitleTracks().first().id, timeout);
        QCOMPARE(waitForScreenText(surface(), subtitleBand(surface()), line, firstDrawTimeout),
                 line);
        QCOMPARE(store.playlist().items.size(), 1);

        // Dropped again: shown, not loaded twice.
        store.setSubtitleTrack(-1);
        // With subtitles turned off by -1, the second drop has to select the existing track again
        // and not add another.
        QVERIFY(drop({QUrl::fromLocalFile(file)}));
        QTRY_COMPARE_WITH_TIMEOUT(store.enginePlayer().subtitleTrack(),
                                  store.subtitleTracks().first().id, timeout);
        QCOMPARE(store.subtitleTracks().size(), 1);
        QVERIFY(!store.error());
    }

    void aBadFileLeavesTheVideoPlaying_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("empty") << "empty" << "el archivo está vacío.";
        QTest::newRow("binary") << "binary" << "no es un archivo de texto.";
        QTest::newRow("50 MB") << "huge"
                               << "ocupa más de 20 MB, demasiado para un archivo de subtítulos.";
        // No branch in the test handles this kind, so the file is never made; cleanup() has
        // removed the one from the row before.
        QTest::newRow("missing") << "missing" << "el archivo no existe.";
        QTest::newRow("unreadable") << "unreadable" << "no tienes permiso para leerlo.";
        QTest::newRow("FIFO") << "fifo"
                              << "no es un archivo normal, sino una carpeta, una tubería o un "
                                 "dispositivo.";
    }
    void aBadFileLeavesTheVideoPlaying()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        const QString path = dir_.filePath(QStringLiteral("malo.srt"));
        if (kind == "empty") {
            QVERIFY(writeFile(path, {}));
        } else if (kind == "binary") {
            QFile::remove(path);
            QVERIFY(QFile::copy(testMediaPath(QStringLiteral("invalid.mp4")), path));
        } else if (kind == "huge") {
            // resize() gives the file its 50,000,000 bytes without writing any content, enough to
            // pass the 20 MB in the message.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(50 * 1000 * 1000));
        } else if (kind == "unreadable") {
            // The content is an ordinary subtitle, so the permissions are the only reason left to
            // refuse it.
            QVERIFY(writeSubtitleFile(path, line));
            QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
            if (!obeyFilePermissions(path))
                QSKIP("this user reads every file");
        } else if (kind == "fifo") {
            // Opening a FIFO for reading normally blocks until someone opens it for writing, and
            // nobody does here, so the file has to be refused by its kind before a plain open.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        }

        PlayerStore& store = main_->store;
        store.add({testMediaUrl(QStringLiteral("tracks.mkv"))}, true);
        // Both tracks of the video itself must be known before the drop, or the final count of 2
        // would prove nothing.
        QTRY_VERIFY_WITH_TIMEOUT(store.isPlaying() && store.acceptsSubtitles() &&
                                     store.subtitleTracks().size() == 2,
                                 timeout);
        QVERIFY(drop({QUrl::fromLocalFile(path)}));
        const QString message =
            QStringLiteral("No se pueden cargar los subtítulos de «malo.srt»: ") + reason;
        QTRY_VERIFY_WITH_TIMEOUT(main_->content->errorAlert() &&
                                     main_->content->errorAlert()->isVisible(),
                                 timeout);
        QCOMPARE(main_->content->errorAlert()->informativeText(), message);
        QCOMPARE(store.playlist().items.size(), 1);
        // The video goes on, with the tracks it had.
        const double at = store.elapsed();
        QTRY_VERIFY_WITH_TIMEOUT(store.elapsed() > at + 1, timeout);
        QVERIFY(store.isPlaying());
        QCOMPARE(store.subtitleTracks().size(), 2);
        QCOMPARE(store.enginePlayer().subtitleTracks().size(), 2);
    }

private:
    QWidget* surface() const
    {
        return main_->window.findChild<QWidget*>(QStringLiteral("videoSurface"));
    }

    bool drop(const QList<QUrl>& urls)
    {
        QMimeData data;
        data.setUrls(urls);
        QWidget* window = &main_->window;
        const QPoint at = window->rect().center();
        // The events point to the data and do not own it, so it has to live until both are
        // delivered. The enter event comes first because in Qt a widget accepts a drag before it
        // is sent the drop.
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &enter);
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &dropped);
        QTest::qWait(0); // the drop is handed to the store on the next turn
        return enter.isAccepted() && dropped.isAccepted();
    }

    QTemporaryDir dir_;
    std::unique_ptr<ContentWindow> main_;
};

QTEST_MAIN(SubtitlesOnScreenTest)
#include "tst_subtitlesonscreen.moc"

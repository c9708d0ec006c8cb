/*
 * Drives the player store through its list operations (adding, choosing files, moving, removing,
 * clearing, stepping and seeking) and checks the list, current item, selection, status and error
 * after each. Many checks come straight after the call, because the store updates its own state
 * before the engine answers; only what depends on libVLC, such as playing, pausing or becoming
 * seekable, is waited for with a timeout. Each test makes its own store, while one temporary
 * folder serves the whole class. Tests that need a position or a pause first bring copied clips to
 * a playing, seekable state.
 */
#include "core/playerstore.h"
#include "support/testmedia.h"

#include <QFile>
#include <QLocalServer>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// Store operations on real files with the real engine. Playback itself is in tst_playback.
class StoreOperationsTest : public QObject {
    Q_OBJECT

    static QStringList fileNames(const PlayerStore& store)
    {
        // QUrl::fileName() gives the decoded name, so the results compare directly with names
        // holding spaces, `#`, `%` or accents.
        QStringList names;
        for (const PlaylistItem& item : store.playlist().items)
            names << item.url.fileName();
        return names;
    }

    // Gives an empty string when no item is current, so a comparison with an expected name fails
    // instead of reading a missing item.
    static QString currentName(const PlayerStore& store)
    {
        const auto current = store.playlist().currentItem();
        return current ? current->url.fileName() : QString();
    }

    // A store holding copies of the 10-second clip named by `names`, the first one playing
    // and seekable.
    void addSeekableClips(PlayerStore& store, const QStringList& names)
    {
        QList<QUrl> urls;
        for (const QString& name : names) {
            const QString path = dir_.filePath(name);
            // QFile::copy() does not overwrite, and the folder is shared: the second data row of a
            // test would find the first row's a.mp4 still there and fail to copy.
            QFile::remove(path);
            QVERIFY(QFile::copy(testMediaPath(QStringLiteral("seek.mp4")), path));
            urls << QUrl::fromLocalFile(path);
        }
        store.add(urls, true);
        // Playing alone is not enough: seeking needs a medium that reports itself seekable, and a
        // length above 5 s leaves room for the positions the tests use, up to 3.1 s.
        QTRY_VERIFY_WITH_TIMEOUT(store.isPlaying() && store.isSeekable() && store.duration() > 5,
                                 20000);
    }

private slots:
    // A failure here makes Qt Test skip every test function, so none of them runs without the
    // shared folder.
    void initTestCase() { QVERIFY(dir_.isValid()); }

    void addKeepsExistingFilesInOrder()
    {
        // Names that break when a path is pasted into a URL unescaped: `#` would start a fragment
        // and `%` an escape sequence.
        const QStringList names = {QStringLiteral("con espacios.mp3"),
                                   QStringLiteral("canción ñ.flac"), QStringLiteral("pista #1.wav"),
                                   QStringLiteral("100% real.ogg")};
        QList<QUrl> urls;
        for (const QString& name : names) {
            QFile file(dir_.filePath(name));
            // Opening for writing creates an empty file. That is enough here, because add()
            // without autoplay accepts it without needing playable content.
            QVERIFY(file.open(QIODevice::WriteOnly));
            urls << QUrl::fromLocalFile(file.fileName());
        }
        // The unusable entries sit between good ones, giving file, folder, file, missing, file,
        // file, web address. Seven go in and four must come out in their original order.
        urls.insert(1, QUrl::fromLocalFile(dir_.path())); // a folder
        urls.insert(3, QUrl::fromLocalFile(dir_.filePath(QStringLiteral("missing.mp4"))));
        urls.append(QUrl(QStringLiteral("https://example.org/video.mp4"))); // not a file URL

        PlayerStore store(false);
        store.setError(QStringLiteral("earlier"));
        store.add(urls, false);
        QCOMPARE(fileNames(store), names);
        QCOMPARE(*store.error(), QStringLiteral("earlier")); // add does not clear it
        QVERIFY(store.playlist().currentID.isNull());

        // The same file may be listed twice: the list grows from 4 to 5, and the two entries are
        // told apart by their ids, not by their URLs.
        store.add({urls.first()}, false);
        QCOMPARE(store.playlist().items.size(), 5);
        QVERIFY(store.playlist().items.first().id != store.playlist().items.last().id);
    }

    void addWithNothingUsableSetsTheMessageOnly()
    {
        PlayerStore store(false);
        // Autoplay is requested, yet with every URL refused nothing opens and the status keeps its
        // initial text.
        store.add({QUrl::fromLocalFile(dir_.path()), QUrl(QStringLiteral("http://x/y.mp3"))}, true);
        QCOMPARE(*store.error(), QStringLiteral("No se encontraron archivos locales. Arrastra "
                                                "archivos de audio o vídeo, no carpetas."));
        QVERIFY(store.playlist().items.isEmpty());
        QCOMPARE(store.status(), QStringLiteral("Listo para reproducir"));
    }

    // A FIFO would block whoever opens it until a writer comes, and a device "plays" forever:
    // only regular files (or links to them) are media files.
    void onlyRegularFilesAreMediaFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("isMedia");
        QTest::newRow("FIFO") << "fifo" << false;
        QTest::newRow("link to a FIFO") << "link to fifo" << false;
        QTest::newRow("character device") << "/dev/zero" << false;
        QTest::newRow("socket") << "socket" << false;
        QTest::newRow("regular file") << "file" << true;
        QTest::newRow("link to a regular file") << "link to file" << true;
    }
    void onlyRegularFilesAreMediaFiles()
    {
        QFETCH(QString, kind);
        QFETCH(bool, isMedia);
        // Declared before the server so that it is destroyed after it: the socket is closed before
        // its folder is deleted.
        const QTemporaryDir scratch;
        QLocalServer socketServer;
        QString path = scratch.filePath(QStringLiteral("clip.mp4"));
        // The links are made in two steps: this chain creates the target, and the block below puts
        // a link over it. "link to file" therefore reaches the last branch, as "file" does.
        if (kind == "fifo" || kind == "link to fifo") {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == "socket") {
            QVERIFY(socketServer.listen(path));
        } else if (kind.startsWith('/')) {
            path = kind;
        } else {
            // WAV content under an .mp4 name.
            QVERIFY(QFile::copy(testMediaPath(QStringLiteral("audio.wav")), path));
        }
        if (kind.startsWith(QStringLiteral("link"))) {
            const QString link = scratch.filePath(QStringLiteral("link.mp4"));
            QVERIFY(QFile::link(path, link));
            path = link;
        }
        const QUrl url = QUrl::fromLocalFile(path);
        const QUrl good = testMediaUrl(QStringLiteral("audio.mp3"));

        // On its own, a refused file must leave an error, since nothing was added.
        PlayerStore alone(false);
        alone.add({url}, true);
        QCOMPARE(alone.playlist().items.size(), isMedia ? 1 : 0);
        QCOMPARE(alone.error().has_value(), !isMedia);
        alone.stop();

        // Together with a good file, the refused one is dropped without an error.
        PlayerStore followed(false);
        followed.add({url, good}, true);
        const QStringList expected =
            isMedia ? QStringList{url.fileName(), "audio.mp3"} : QStringList{"audio.mp3"};
        QCOMPARE(fileNames(followed), expected);
        QVERIFY(!followed.error());
        // Only in the refused rows is the good file first in the list, so its playing shows that
        // the refused one did not hold up the engine.
        if (!isMedia)
            QTRY_VERIFY_WITH_TIMEOUT(followed.isPlaying(), 20000);
        followed.stop();
    }

    // The check made by add() goes stale when the file changes on disk, so play() has to look at
    // the file again before handing it to libVLC.
    void aListedFileReplacedByAFifoNeverReachesTheEngine()
    {
        const QTemporaryDir scratch;
        const QString path = scratch.filePath(QStringLiteral("was a clip.mp4"));
        QVERIFY(QFile::copy(testMediaPath(QStringLiteral("audio.wav")), path));
        PlayerStore store(false);
        store.add({QUrl::fromLocalFile(path)}, false);
        // mkfifo() fails if the path exists, so the clip has to go first. The list entry keeps
        // pointing at the same path.
        QVERIFY(QFile::remove(path));
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);

        store.play(store.playlist().items.first().id); // would block libVLC, then stop()
        QCOMPARE(store.status(), QStringLiteral("No se pudo reproducir"));
        QVERIFY(store.error() && store.error()->contains(QStringLiteral("«was a clip.mp4»")));
        store.stop(); // returns: nothing is stuck opening the FIFO
        QCOMPARE(store.status(), QStringLiteral("Detenido"));
    }

    // The first add leaves two items and nothing playing. Of the four items then listed, the third
    // must become current: autoplay starts at the first new item, not at the top of the list.
    void addWithAutoplayPlaysAndSelectsTheFirstNewItem()
    {
        PlayerStore store(false);
        store.add(
            {testMediaUrl(QStringLiteral("audio.wav")), testMediaUrl(QStringLiteral("audio.mp3"))},
            false);
        store.add(
            {testMediaUrl(QStringLiteral("audio.flac")), testMediaUrl(QStringLiteral("audio.ogg"))},
            true);
        QCOMPARE(currentName(store), QStringLiteral("audio.flac"));
        QCOMPARE(store.selection(), store.playlist().currentID);
        // Checked without waiting: the store shows that it is opening before libVLC reports
        // anything.
        QCOMPARE(store.status(), QStringLiteral("Abriendo…"));
        QVERIFY(store.isLoading());
    }

    void openFilesUsesTheChooser()
    {
        PlayerStore store(false);
        OpenPanelRequest seen;
        std::function<void(const QList<QUrl>&)> answer;
        // The chooser only keeps the callback and returns, like a dialog that stays open. The test
        // calls it later, so the store must cope with an answer that comes after its own call has
        // ended.
        store.setFileChooser([&](const OpenPanelRequest& request, auto chosen) {
            seen = request;
            answer = chosen;
        });
        store.togglePlay(); // empty list: asks for files
        QCOMPARE(seen.title, QStringLiteral("Abrir en Quivera"));
        QCOMPARE(seen.confirmLabel, QStringLiteral("Añadir y reproducir"));
        QCOMPARE(seen.message,
                 QStringLiteral("Selecciona archivos de audio o vídeo. Se añadirán a tu lista."));
        QVERIFY(answer);
        // An empty answer means cancelled and leaves no error, unlike add() with files it has to
        // refuse.
        answer({}); // the user cancels, later
        QVERIFY(store.playlist().items.isEmpty());
        QVERIFY(!store.error());

        // The panel answers after the operation has returned; the files then play.
        store.openFiles();
        QVERIFY(store.playlist().items.isEmpty());
        answer({testMediaUrl(QStringLiteral("audio.wav"))});
        QCOMPARE(currentName(store), QStringLiteral("audio.wav"));
    }

    void previousAroundThreeSeconds_data()
    {
        QTest::addColumn<double>("position");
        QTest::addColumn<QString>("expectedCurrent");
        QTest::addColumn<bool>("seeksToStart");
        // The limit itself still goes back: only a position above 3 s restarts the current item.
        // With b.mp4 current, 3.0 leads to a.mp4 and 3.1 stays on b.mp4 at 0.
        QTest::newRow("3.0 s goes to the previous item") << 3.0 << "a.mp4" << false;
        QTest::newRow("3.1 s restarts the item") << 3.1 << "b.mp4" << true;
    }
    void previousAroundThreeSeconds()
    {
        QFETCH(double, position);
        QFETCH(QString, expectedCurrent);
        QFETCH(bool, seeksToStart);
        PlayerStore store(false);
        addSeekableClips(store, {QStringLiteral("a.mp4"), QStringLiteral("b.mp4")});
        store.next();
        // next() opens another medium, so the wait made for the first clip says nothing about this
        // one, and seek() is ignored while nothing is loaded.
        QTRY_VERIFY_WITH_TIMEOUT(store.isPlaying() && store.isSeekable() && store.duration() > 5,
                                 20000);
        store.seek(position);
        // elapsed() takes the requested position at once, which lets previous() be tested right on
        // the limit before playback moves past it.
        QCOMPARE(store.elapsed(), position);
        store.previous();
        QCOMPARE(currentName(store), expectedCurrent);
        if (seeksToStart)
            QCOMPARE(store.elapsed(), 0.0);
        store.stop();
    }

    void previousAndNextAtTheEnds()
    {
        PlayerStore store(false);
        store.previous(); // nothing current: nothing happens
        QVERIFY(store.playlist().currentID.isNull());
        store.add(
            {testMediaUrl(QStringLiteral("audio.wav")), testMediaUrl(QStringLiteral("audio.mp3"))},
            true);
        const QUuid first = store.playlist().currentID;
        // With no item before it, previous() keeps the same entry current instead of wrapping to
        // the last one.
        store.previous(); // first item restarts
        QCOMPARE(store.playlist().currentID, first);
        QCOMPARE(store.status(), QStringLiteral("Abriendo…"));
        store.next();
        const QUuid last = store.playlist().currentID;
        QVERIFY(last != first);
        store.next(); // no wrap
        QCOMPARE(store.playlist().currentID, last);
        store.stop();
    }

    void seekIsLimitedToTheMedium()
    {
        PlayerStore store(false);
        store.seek(5); // nothing loaded: ignored
        QCOMPARE(store.elapsed(), 0.0);
        addSeekableClips(store, {QStringLiteral("s.mp4")});
        // Requests outside the medium are moved to the nearest end rather than ignored: -5 becomes
        // 0, and 1e9 becomes the duration.
        store.seek(-5);
        QCOMPARE(store.elapsed(), 0.0);
        store.seek(1e9);
        QCOMPARE(store.elapsed(), store.duration());
        store.stop();
    }

    void removeSelection_data()
    {
        QTest::addColumn<int>("selected");
        QTest::addColumn<bool>("pauseFirst");
        QTest::addColumn<QStringList>("expectedItems");
        QTest::addColumn<QString>("expectedCurrent");
        QTest::addColumn<QString>("expectedStatus");
        // `selected` is an index into a, b, c, with b (index 1) current. Removing b hands over to
        // c, which opens if b was playing but stays stopped if b was paused. Removing a (index 0)
        // leaves b playing.
        QTest::newRow("current while playing: the next one plays")
            << 1 << false << QStringList{"a.mp4", "c.mp4"} << "c.mp4"
            << "Abriendo…";
        QTest::newRow("current while paused: stays stopped")
            << 1 << true << QStringList{"a.mp4", "c.mp4"} << "c.mp4"
            << "Detenido";
        QTest::newRow("another item: playback untouched")
            << 0 << false << QStringList{"b.mp4", "c.mp4"} << "b.mp4"
            << "Reproduciendo";
    }
    void removeSelection()
    {
        QFETCH(int, selected);
        QFETCH(bool, pauseFirst);
        QFETCH(QStringList, expectedItems);
        QFETCH(QString, expectedCurrent);
        QFETCH(QString, expectedStatus);
        PlayerStore store(false);
        addSeekableClips(
            store, {QStringLiteral("a.mp4"), QStringLiteral("b.mp4"), QStringLiteral("c.mp4")});
        store.next(); // b is current
        QTRY_VERIFY_WITH_TIMEOUT(store.isPlaying(), 20000);
        if (pauseFirst) {
            store.togglePlay();
            // The pause is confirmed by the engine later. Without this wait, removeSelection()
            // could still see a playing item and the row would test the wrong case.
            QTRY_COMPARE_WITH_TIMEOUT(store.status(), QStringLiteral("En pausa"), 20000);
        }
        // Selection and current item are separate: the last row selects a while b plays.
        store.setSelection(store.playlist().items.at(selected).id);
        store.removeSelection();
        QCOMPARE(fileNames(store), expectedItems);
        QCOMPARE(currentName(store), expectedCurrent);
        // The selection never stays on the removed item. Even when a is removed and b plays on, it
        // moves to b.
        QCOMPARE(store.selection(), store.playlist().currentID);
        QCOMPARE(store.status(), expectedStatus);
        store.stop();
    }

    void removingTheOnlyItemLeavesAnEmptyStoppedStore()
    {
        PlayerStore store(false);
        store.add({testMediaUrl(QStringLiteral("audio.wav"))}, true);
        // No setSelection() is needed, because add() with autoplay has already selected the item.
        // With no neighbour to take over, the store stops instead of opening something else.
        store.removeSelection();
        QVERIFY(store.playlist().items.isEmpty());
        QVERIFY(store.selection().isNull());
        QCOMPARE(store.status(), QStringLiteral("Detenido"));
        QVERIFY(!store.isPlaying() && !store.isLoading());
    }

    void moveSelectionSwapsWithItsNeighbour()
    {
        PlayerStore store(false);
        store.add({testMediaUrl(QStringLiteral("audio.wav")),
                   testMediaUrl(QStringLiteral("audio.mp3")),
                   testMediaUrl(QStringLiteral("audio.flac"))},
                  false);
        // add() without autoplay selects nothing, so there is no item to move yet.
        store.moveSelection(1); // no selection: nothing
        QCOMPARE(fileNames(store), (QStringList{"audio.wav", "audio.mp3", "audio.flac"}));
        const QUuid flac = store.playlist().items.at(2).id;
        store.setSelection(flac);
        // The item goes from index 2 to 1 and audio.mp3 takes its place. The selection is held by
        // id, so it follows the item.
        store.moveSelection(-1);
        QCOMPARE(fileNames(store), (QStringList{"audio.wav", "audio.flac", "audio.mp3"}));
        QCOMPARE(store.selection(), flac);
        // From index 1 the target would be -4. The move is refused as a whole, not shortened to
        // reach the top.
        store.moveSelection(-5); // out of range: nothing
        QCOMPARE(fileNames(store), (QStringList{"audio.wav", "audio.flac", "audio.mp3"}));
    }

    void clearLeavesAnEmptyStoppedList()
    {
        PlayerStore store(false);
        int chooserCalls = 0;
        // Answers at once with nothing, so the list stays empty and only the number of requests
        // matters.
        store.setFileChooser([&](const OpenPanelRequest&, auto chosen) {
            ++chooserCalls;
            chosen({});
        });
        store.add({testMediaUrl(QStringLiteral("audio.wav"))}, true);
        store.clear();
        QVERIFY(store.playlist().items.isEmpty());
        QVERIFY(store.playlist().currentID.isNull());
        QVERIFY(store.selection().isNull());
        QCOMPARE(store.status(), QStringLiteral("Detenido"));
        store.togglePlay();
        // Exactly one request: clear() must not ask for files itself, and togglePlay() must treat
        // the cleared list as empty rather than replay the old item.
        QCOMPARE(chooserCalls, 1);
    }

private:
    // Shared by the tests and their data rows, and deleted with its contents when the test object
    // is destroyed.
    QTemporaryDir dir_;
};

// No window is needed, but an application object is: the timed waits run its event loop so that
// the engine's reports can reach the store.
QTEST_GUILESS_MAIN(StoreOperationsTest)
#include "tst_storeoperations.moc"

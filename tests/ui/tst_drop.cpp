/*
 * Sends hand-built Qt drag and drop events to a real main window and checks the playlist, the
 * error alert, the highlight and the pixels on screen. The helpers build on each other: drop()
 * starts with dragEnter(), which has mime() build the payload, and the later events of that drag
 * reuse the same payload. The events are delivered synchronously, but the files are added to the
 * playlist afterwards, so tests read acceptance and highlight at once and wait for items, errors
 * and playback with the QTRY macros.
 */
#include "core/playerstore.h"
#include "support/bytenames.h"
#include "support/contentwindow.h"
#include "support/windowtesting.h"
#include "ui/contentview.h"
#include "ui/videoarea.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QListView>
#include <QMainWindow>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <memory>

namespace {
// Compared character for character with both the store's error and the alert's informative text,
// so a change of wording in the program has to be made here too.
const QString noLocalFiles = QStringLiteral(
    "No se encontraron archivos locales. Arrastra archivos de audio o vídeo, no carpetas.");
}

// Drags delivered to the main window through Qt's event path, as the X drag-and-drop
// handler delivers them.
class TestDrop : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void threeFilesAppendInOrderAndPlayTheFirst();
    void folderAloneShowsTheAlert();
    void folderWithAFileAddsTheFile();
    void highlightFollowsTheDrag();
    void dragWithoutFileUrlsIsRefused_data();
    void dragWithoutFileUrlsIsRefused();
    void highlightShowsOverAPlayingVideo();
    void aFileNamedInBytesIsListedShownAndPlayed_data();
    void aFileNamedInBytesIsListedShownAndPlayed();

private:
    bool dragEnter(const QList<QUrl>& urls, const QString& text = {});
    void dragLeave();
    bool drop(const QList<QUrl>& urls);
    QMimeData* mime(const QList<QUrl>& urls, const QString& text);
    QPoint middle() const;

    std::unique_ptr<ContentWindow> main_;
    // These three point into main_ and own nothing. They dangle from cleanup() until the next
    // init() sets them again.
    PlayerStore* store_ = nullptr;
    QMainWindow* window_ = nullptr;
    ContentView* content_ = nullptr;
    // Owns the payload of the current drag. Qt's drag events keep only a bare pointer to it, so it
    // has to outlive each event that carries it.
    std::unique_ptr<QMimeData> data_;
    // Unlike main_, this lasts as long as the test object, so the rows of the byte-name test share
    // one folder.
    bytenames::Folder byteNames_;
};

void TestDrop::init()
{
    // Qt Test runs init() and cleanup() around each data row as well, so no row sees the playlist
    // or error of another.
    main_ = std::make_unique<ContentWindow>();
    store_ = &main_->store;
    window_ = &main_->window;
    content_ = main_->content;
    QVERIFY(main_->show());
}

void TestDrop::cleanup()
{
    main_.reset();
}

QMimeData* TestDrop::mime(const QList<QUrl>& urls, const QString& text)
{
    // Frees the previous payload, so a pointer returned earlier is invalid after this call.
    data_ = std::make_unique<QMimeData>();
    // An empty list or text leaves its format out of the payload altogether, which is how the
    // plain text row gets a drag with no URLs at all.
    if (!urls.isEmpty())
        data_->setUrls(urls);
    if (!text.isEmpty())
        data_->setText(text);
    return data_.get();
}

QPoint TestDrop::middle() const
{
    return window_->rect().center();
}

// True only if the window accepts both the enter and the move that follows it.
bool TestDrop::dragEnter(const QList<QUrl>& urls, const QString& text)
{
    QDragEnterEvent enter(middle(), Qt::CopyAction | Qt::LinkAction, mime(urls, text),
                          Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window_, &enter);
    if (!enter.isAccepted())
        return false;
    // Takes the payload from data_ because a second call to mime() would destroy the one the enter
    // event still points to.
    QDragMoveEvent move(middle() + QPoint(5, 5), Qt::CopyAction | Qt::LinkAction, data_.get(),
                        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window_, &move);
    return move.isAccepted();
}

void TestDrop::dragLeave()
{
    // QApplication passes move, leave and drop events to the widget that accepted the last enter,
    // so this has an effect only after an accepted one.
    QDragLeaveEvent leave;
    QApplication::sendEvent(window_, &leave);
}

bool TestDrop::drop(const QList<QUrl>& urls)
{
    // Without an accepted enter the drop would reach no widget, so a refused drag ends here.
    if (!dragEnter(urls))
        return false;
    QDropEvent dropped(middle(), Qt::CopyAction | Qt::LinkAction, data_.get(), Qt::LeftButton,
                       Qt::NoModifier);
    QApplication::sendEvent(window_, &dropped);
    return dropped.isAccepted();
}

void TestDrop::threeFilesAppendInOrderAndPlayTheFirst()
{
    // One item is already listed, so the dropped files must land at indexes 1 to 3. audio.mp3 is
    // also among them, so the total of 4 shows that a duplicate is kept.
    store_->add({testMediaUrl("audio.mp3")}, false);
    const QList<QUrl> files{testMediaUrl("video.mp4"), testMediaUrl("audio.mp3"),
                            testMediaUrl("seek.mp4")};
    QVERIFY(drop(files));
    QTRY_COMPARE(store_->playlist().items.size(), 4);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(store_->playlist().items.at(i + 1).url, files.at(i));
    // The current item must be the first dropped file, not the one that was listed before.
    QCOMPARE(store_->playlist().currentID, store_->playlist().items.at(1).id);
    QTRY_VERIFY_WITH_TIMEOUT(store_->isPlaying(), 20000);
    QCOMPARE(store_->error(), std::nullopt);
}

void TestDrop::folderAloneShowsTheAlert()
{
    QTemporaryDir folder;
    // A folder is a local file URL too, so the drag itself is accepted; the error comes only once
    // the dropped URLs are examined.
    QVERIFY(drop({QUrl::fromLocalFile(folder.path())}));
    QTRY_COMPARE(store_->error(), std::optional<QString>(noLocalFiles));
    QVERIFY(store_->playlist().items.isEmpty());
    QTRY_VERIFY(content_->errorAlert() && content_->errorAlert()->isVisible());
    QCOMPARE(content_->errorAlert()->informativeText(), noLocalFiles);
}

void TestDrop::folderWithAFileAddsTheFile()
{
    QTemporaryDir folder;
    QVERIFY(drop({QUrl::fromLocalFile(folder.path()), testMediaUrl("audio.mp3")}));
    QTRY_COMPARE(store_->playlist().items.size(), 1);
    QCOMPARE(store_->playlist().items.first().url, testMediaUrl("audio.mp3"));
    QTRY_VERIFY_WITH_TIMEOUT(store_->isPlaying(), 20000);
    QCOMPARE(store_->error(), std::nullopt);
    QVERIFY(!content_->errorAlert() || !content_->errorAlert()->isVisible());
}

void TestDrop::highlightFollowsTheDrag()
{
    QWidget* outline = window_->findChild<QWidget*>("dropHighlight");
    QWidget* label = window_->findChild<QWidget*>("dropLabel");
    QVERIFY(outline && label);
    QVERIFY(!outline->isVisible());

    QVERIFY(dragEnter({testMediaUrl("audio.mp3")}));
    QVERIFY(content_->dropTarget());
    QVERIFY(outline->isVisible() && label->isVisible());
    dragLeave();
    QVERIFY(!content_->dropTarget());
    QVERIFY(!outline->isVisible() && !label->isVisible());

    // Gone as soon as the drop lands, before the files are even added.
    QVERIFY(drop({testMediaUrl("audio.mp3")}));
    QVERIFY(!content_->dropTarget());
    QVERIFY(!outline->isVisible());
    // No event loop has run since the drop, so an empty list here proves that adding is deferred.
    QVERIFY(store_->playlist().items.isEmpty());
    QTRY_COMPARE(store_->playlist().items.size(), 1);

    // Over a child of the window (the toolbar) the window takes the drag all the same.
    QWidget* toolbar = content_->toolBar();
    QDragEnterEvent enter(toolbar->mapTo(window_, toolbar->rect().center()), Qt::CopyAction,
                          mime({testMediaUrl("audio.mp3")}, {}), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window_, &enter);
    QVERIFY(enter.isAccepted());
    QVERIFY(content_->dropTarget());
    dragLeave();
}

void TestDrop::dragWithoutFileUrlsIsRefused_data()
{
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<QString>("text");
    QTest::newRow("plain text") << QList<QUrl>{} << QStringLiteral("/tmp/a.mp4");
    QTest::newRow("web address") << QList<QUrl>{QUrl("https://example.org/a.mp4")} << QString();
}

void TestDrop::dragWithoutFileUrlsIsRefused()
{
    QFETCH(QList<QUrl>, urls);
    QFETCH(QString, text);
    // Built by hand because dragEnter() would also return false if only the move were refused;
    // here the enter itself must be.
    QDragEnterEvent enter(middle(), Qt::CopyAction, mime(urls, text), Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(window_, &enter);
    QVERIFY(!enter.isAccepted());
    QVERIFY(!content_->dropTarget());
    QVERIFY(!window_->findChild<QWidget*>("dropHighlight")->isVisible());
}

void TestDrop::highlightShowsOverAPlayingVideo()
{
    store_->add({testMediaUrl("seek.mp4")}, true);
    QTRY_VERIFY_WITH_TIMEOUT(store_->hasVideo(), 20000);
    QWidget* area = content_->videoArea();
    // hasVideo() can be true before a frame is drawn, so this waits for colourful pixels on the
    // screen.
    QTRY_VERIFY_WITH_TIMEOUT(colourfulShare(screenImage(area)) > 0.25, 20000);

    QVERIFY(dragEnter({testMediaUrl("audio.mp3")}));
    QWidget* outline = window_->findChild<QWidget*>("dropHighlight");
    const QColor accent = outline->palette().color(QPalette::Highlight);
    // The ring shows in the accent colour along the edge, and the video through its middle.
    const QRect edge(outline->geometry().left() + 30, outline->geometry().top(), 200, 4);
    // Inset 8 pixels on each side: an area of 640 by 360 gives an outline of 624 by 344.
    QCOMPARE(outline->geometry(), area->rect().adjusted(8, 8, -8, -8));
    QTRY_VERIFY_WITH_TIMEOUT(colourShare(screenImage(area, edge), accent) > 0.8, 10000);
    // A patch 120 wide, centred across the area: at a width of 640 it spans x 260 to 379 and y 30
    // to 89, below the ring's top edge.
    const QRect inside(area->width() / 2 - 60, 30, 120, 60);
    QVERIFY(colourShare(screenImage(area, inside), accent) < 0.2);
    QVERIFY(colourfulShare(screenImage(area, inside)) > 0.2);
    // The label capsule is opaque: dark, with light text, not black.
    QWidget* label = window_->findChild<QWidget*>("dropLabel");
    const QImage capsule = screenImage(label);
    QVERIFY(colourShare(capsule, QColor(44, 44, 48)) > 0.4);
    keepScreenshot("drop-over-video");
    dragLeave();
}

void TestDrop::aFileNamedInBytesIsListedShownAndPlayed_data()
{
    QTest::addColumn<QByteArray>("relative");
    QTest::addColumn<QString>("media");
    QTest::addColumn<QString>("shown");
    for (const bytenames::Name& name : bytenames::corpus())
        QTest::newRow(qPrintable(name.label)) << name.path << name.media << name.shown;
}

// A file manager drags a name that is no UTF-8 as a URL of its bytes (text/uri-list).
void TestDrop::aFileNamedInBytesIsListedShownAndPlayed()
{
    QFETCH(QByteArray, relative);
    QFETCH(QString, media);
    QFETCH(QString, shown);
    QVERIFY(byteNames_.isValid());
    const bytenames::Name name{{}, relative, media, shown};
    const QByteArray path = bytenames::make(byteNames_.bytes(), name);
    QVERIFY(!path.isEmpty());

    QVERIFY(drop({bytenames::urlOf(path)}));
    QTRY_COMPARE(store_->playlist().items.size(), 1);
    // Compared as bytes, since turning a name that is not UTF-8 into text would lose the bytes
    // that matter.
    QCOMPARE(bytenames::bytesOf(store_->playlist().items.first().url), path);
    QTRY_VERIFY_WITH_TIMEOUT(store_->isPlaying(), 20000);
    QCOMPARE(store_->error(), std::nullopt);

    // Readable where it is shown: the list (without the extension) and the status strip.
    auto* list = content_->findChild<QListView*>();
    QVERIFY(list && list->model()->rowCount() == 1);
    // Cuts at the last dot only, so "a.b.mp3" is listed as "a.b".
    QCOMPARE(list->model()->index(0, 0).data().toString(), shown.left(shown.lastIndexOf('.')));
    QCOMPARE(window_->findChild<QLabel*>(QStringLiteral("stripName"))->property("fullText"),
             QVariant(shown));
}

QTEST_MAIN(TestDrop)
#include "tst_drop.moc"

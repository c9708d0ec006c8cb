/*
 * Puts a playlist panel and its store in a shown window and checks that the two follow each other.
 * Mouse and key events enter through the window and its widgets, and the tests then read the
 * store; calls on the store go the other way, and the tests read the list, the counter, the
 * buttons and the model. Panel holds this set-up and turns a row number into a point to click or
 * an entry's ID. Each test builds its own Panel, so no playlist or selection passes to the next.
 * Tests that count model signals attach their spies after filling the list, since filling inserts
 * rows too.
 */
#include "core/playerstore.h"
#include "support/viewwindow.h"
#include "ui/commands.h"
#include "ui/playlistmodel.h"
#include "ui/playlistview.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// The playlist panel on a real store, driven with real mouse and keyboard events.
namespace {

constexpr int timeout = 20000;

// The panel, with the video beside it.
class Panel : public ViewWindow {
public:
    Panel()
    {
        view = new PlaylistView(store, *commands, &window);
        // The two widgets share the window without overlapping: the view takes x 0 to 299 and the
        // video 300 to 339, which makes the window 340 wide. A view 300 wide also lies between the
        // 240 and 330 that widths() expects.
        view->setGeometry(0, 0, 300, 560);
        video->setGeometry(300, 0, 40, 40);
        window.resize(340, 560);
        // Clicks need a shown window: rows get their rectangles from the list's layout, and
        // windowHandle() is null until the native window exists.
        show();
    }

    QListView* list() const { return child<QListView>("playlistList"); }
    bool enabled(const char* button) const { return child<QAbstractButton>(button)->isEnabled(); }
    QString count() const { return child<QLabel>("playlistCount")->text(); }
    QString symbolAt(int row) const
    {
        return view->model()->index(row).data(PlaylistModel::SymbolRole).toString();
    }
    // visualRect() answers in viewport coordinates, so the point fits events sent to
    // list()->viewport() as it is, and has to be mapped for events sent to the window.
    QPoint rowCentre(int row) const
    {
        return list()->visualRect(view->model()->index(row)).center();
    }
    // Read from the store and not from the model, so comparing it with IdRole checks one against
    // the other. The row must exist. An ID stays with its entry when rows move, which is why tests
    // note IDs before they change the list.
    QUuid idAt(int row) const { return store.playlist().items.at(row).id; }

    // A mouse click through the window system, the path that also makes context menus.
    void windowClick(Qt::MouseButton button, int row)
    {
        // The row's centre goes from viewport to window coordinates, because the event is given to
        // the native window and Qt finds the widget under the point.
        QWidget* viewport = list()->viewport();
        QTest::mouseClick(window.windowHandle(), button, {},
                          viewport->mapTo(&window, rowCentre(row)));
    }

    PlaylistView* view = nullptr;
};

// Copies of test media under other names, for titles, types and icons.
QUrl copyAs(const QTemporaryDir& dir, const QString& media, const QString& name)
{
    // QFile::copy does not overwrite, so the name has to be free in the directory. The file goes
    // away with the QTemporaryDir, so the directory must outlive whatever uses the URL.
    const QString path = dir.filePath(name);
    QFile::copy(testMediaPath(media), path);
    return QUrl::fromLocalFile(path);
}

} // namespace

class PlaylistViewTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }

    void emptyAfterClear()
    {
        Panel panel;
        panel.store.add(
            {testMediaUrl(QStringLiteral("audio.wav")), testMediaUrl(QStringLiteral("audio.flac"))},
            true);
        QCOMPARE(panel.count(), QStringLiteral("2"));
        QVERIFY(panel.list()->isVisible());

        QTest::mouseClick(panel.child<QAbstractButton>("clearButton"), Qt::LeftButton);
        QCOMPARE(panel.count(), QStringLiteral("0"));
        QVERIFY(panel.child<QWidget>("playlistHint")->isVisible());
        QVERIFY(!panel.list()->isVisible());
        auto* hintIcon = panel.child<QLabel>("playlistHintIcon");
        QCOMPARE(hintIcon->property("symbol").toString(), QStringLiteral("music.note.list"));
        // Drawn when it is painted: darker than the panel around it, in the middle of its box.
        const QImage drawn = hintIcon->grab().toImage();
        // The top left corner is taken as the panel's own grey, so the test needs no fixed colour.
        const int background = qGray(drawn.pixel(0, 0));
        bool found = false;
        // Looks at the 34 columns around the middle, over the full height, and both loops stop at
        // the first pixel more than 60 grey levels darker than the corner. With a corner of 240, a
        // pixel of 179 counts and one of 180 does not. In an image 300 pixels wide the columns are
        // 133 to 166.
        for (int y = 0; y < drawn.height() && !found; ++y) {
            for (int x = drawn.width() / 2 - 17; x < drawn.width() / 2 + 17 && !found; ++x)
                found = qGray(drawn.pixel(x, y)) < background - 60;
        }
        QVERIFY2(found, "the hint's symbol was not drawn");
        QVERIFY(hintIcon->width() >= 34 && hintIcon->height() >= 34);
        QVERIFY(panel.enabled("addButton"));
        QVERIFY(!panel.enabled("removeButton"));
        QVERIFY(!panel.enabled("moveUpButton"));
        QVERIFY(!panel.enabled("moveDownButton"));
        QVERIFY(!panel.enabled("clearButton"));

        // "plus" asks for files, which land in the list.
        panel.chooserAnswer = {testMediaUrl(QStringLiteral("audio.ogg"))};
        // The answer has to be in place before the click, because the chooser is asked during it:
        // the call count and the new row are checked right after, with no wait.
        QTest::mouseClick(panel.child<QAbstractButton>("addButton"), Qt::LeftButton);
        QCOMPARE(panel.chooserCalls, 1);
        QCOMPARE(panel.count(), QStringLiteral("1"));
        QVERIFY(panel.list()->isVisible());
    }

    void oneEntryWithoutSelection()
    {
        Panel panel;
        // Adding without playing selects nothing. Clear needs just an entry, while remove, up and
        // down need a selection, so this state tells the two conditions apart.
        panel.store.add({testMediaUrl(QStringLiteral("audio.wav"))}, false);
        QVERIFY(panel.store.selection().isNull());
        QCOMPARE(panel.count(), QStringLiteral("1"));
        QVERIFY(panel.enabled("addButton"));
        QVERIFY(panel.enabled("clearButton"));
        QVERIFY(!panel.enabled("removeButton"));
        QVERIFY(!panel.enabled("moveUpButton"));
        QVERIFY(!panel.enabled("moveDownButton"));
        QVERIFY(panel.list()->selectionModel()->selectedIndexes().isEmpty());
    }

    // Row contents by file name: title without extension, upper-case type, icon by type.
    void rowContents_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("symbol");
        QTest::newRow("flac") << "canción.flac"
                              << "canción"
                              << "FLAC"
                              << "music.note";
        QTest::newRow("opus") << "voz.opus"
                              << "voz"
                              << "OPUS"
                              << "music.note";
        QTest::newRow("mp3 in capitals") << "Song.MP3"
                                         << "Song"
                                         << "MP3"
                                         << "music.note";
        QTest::newRow("m4a") << "a.m4a"
                             << "a"
                             << "M4A"
                             << "music.note";
        QTest::newRow("webm") << "clip.webm"
                              << "clip"
                              << "WEBM"
                              << "film";
        QTest::newRow("mkv") << "clip.mkv"
                             << "clip"
                             << "MKV"
                             << "film";
        // Only the last dot separates the extension, so "final" stays in the title.
        QTest::newRow("two dots") << "holiday.final.mp4"
                                  << "holiday.final"
                                  << "MP4"
                                  << "film";
        // With no dot the whole name is the title, the type is empty and the symbol is the one
        // that videos get.
        QTest::newRow("no extension") << "README"
                                      << "README"
                                      << ""
                                      << "film";
    }
    void rowContents()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        // Every row copies the same file, whatever the extension, so title, type and symbol can
        // come from the name alone.
        const QUrl url = copyAs(dir, QStringLiteral("invalid.mp4"), name);
        Panel panel;
        panel.store.add({testMediaUrl(QStringLiteral("audio.wav")), url}, false);
        const QModelIndex row = panel.view->model()->index(1);
        QTEST(row.data(Qt::DisplayRole).toString(), "title");
        QTEST(row.data(PlaylistModel::TypeRole).toString(), "type");
        QTEST(row.data(PlaylistModel::SymbolRole).toString(), "symbol");
        QCOMPARE(row.data(Qt::ToolTipRole).toString(), url.toLocalFile());

        // The current entry shows the speaker whatever its type.
        panel.store.play(panel.idAt(1));
        // Read right after play(), without waiting for the engine, so the mark depends on which
        // entry is current and not on whether it has begun to play.
        QCOMPARE(panel.symbolAt(1), QStringLiteral("speaker.wave.2.fill"));
        QCOMPARE(panel.symbolAt(0), QStringLiteral("music.note"));
    }

    // When playback moves on, both rows' icons change, and nothing else in the list does.
    void currentMarkFollowsPlayback()
    {
        Panel panel;
        panel.store.add(
            {testMediaUrl(QStringLiteral("audio.ogg")), testMediaUrl(QStringLiteral("audio.flac"))},
            false);
        QSignalSpy resets(panel.view->model(), &QAbstractItemModel::modelReset);
        QSignalSpy removed(panel.view->model(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(panel.view->model(), &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(panel.view->model(), &QAbstractItemModel::dataChanged);

        panel.store.play(panel.idAt(0));
        QCOMPARE(panel.symbolAt(0), QStringLiteral("speaker.wave.2.fill"));
        QCOMPARE(panel.symbolAt(1), QStringLiteral("music.note"));
        // No call asks for the second entry, so the wait for it further down has to cover the
        // whole length of the first file.
        QTRY_VERIFY_WITH_TIMEOUT(panel.store.isPlaying(), timeout);

        // The end of the first file plays the second.
        QTRY_COMPARE_WITH_TIMEOUT(panel.store.playlist().currentID, panel.idAt(1), timeout);
        QCOMPARE(panel.symbolAt(0), QStringLiteral("music.note"));
        QCOMPARE(panel.symbolAt(1), QStringLiteral("speaker.wave.2.fill"));
        QTRY_VERIFY_WITH_TIMEOUT(panel.store.isPlaying(), timeout);

        // Seconds of refreshes rebuilt nothing: only the two current-entry changes touched rows.
        QCOMPARE(resets.size(), 0);
        QCOMPARE(removed.size(), 0);
        QCOMPARE(inserted.size(), 0);
        QCOMPARE(changed.size(), 3); // row 0 marked; then row 0 and row 1
    }

    void selectionIsBoundBothWays()
    {
        Panel panel;
        panel.store.add({testMediaUrl(QStringLiteral("audio.wav")),
                         testMediaUrl(QStringLiteral("audio.flac")),
                         testMediaUrl(QStringLiteral("audio.mp3"))},
                        false);
        QTest::mouseClick(panel.list()->viewport(), Qt::LeftButton, {}, panel.rowCentre(1));
        QCOMPARE(panel.store.selection(), panel.idAt(1));
        QVERIFY(panel.enabled("removeButton"));
        QVERIFY(panel.enabled("moveUpButton"));
        QVERIFY(panel.enabled("moveDownButton"));

        panel.store.setSelection(panel.idAt(2));
        const auto selected = panel.list()->selectionModel()->selectedIndexes();
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.first().row(), 2);

        // Up and down stay enabled on the last entry; the store decides what a move does.
        QTest::mouseClick(panel.child<QAbstractButton>("moveUpButton"), Qt::LeftButton);
        // The selection holds an entry's ID and not a row: the entry moves from row 2 to row 1,
        // and the list's highlight goes with it.
        QCOMPARE(panel.idAt(1), panel.store.selection());
        QCOMPARE(panel.list()->selectionModel()->selectedIndexes().value(0).row(), 1);
        QTest::mouseClick(panel.child<QAbstractButton>("moveDownButton"), Qt::LeftButton);
        QCOMPARE(panel.idAt(2), panel.store.selection());
        QVERIFY(panel.enabled("moveDownButton"));

        panel.store.setSelection(QUuid());
        QVERIFY(panel.list()->selectionModel()->selectedIndexes().isEmpty());
        QVERIFY(!panel.enabled("removeButton"));
    }

    void contextMenuRemovesTheClickedRow()
    {
        Panel panel;
        panel.store.add({testMediaUrl(QStringLiteral("audio.wav")),
                         testMediaUrl(QStringLiteral("audio.flac")),
                         testMediaUrl(QStringLiteral("audio.mp3"))},
                        false);
        // IDs are noted first, since rows shift once an entry goes. The selected and the clicked
        // entry differ, so the test can tell which of them the menu acts on.
        const QUuid selected = panel.idAt(0);
        const QUuid clicked = panel.idAt(2);
        panel.store.setSelection(selected);

        panel.windowClick(Qt::RightButton, 2);
        QMenu* menu = nullptr;
        // The condition assigns as well as tests: QTRY_VERIFY repeats it until a popup menu is
        // active, and the menu it found stays in the variable for the steps below.
        QTRY_VERIFY(menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()));
        QCOMPARE(panel.store.selection(), selected); // the right click moved nothing
        QStringList texts;
        for (QAction* action : menu->actions())
            texts << action->text();
        QCOMPARE(texts,
                 QStringList({QStringLiteral("Reproducir"), QStringLiteral("Quitar de la lista")}));
        QTest::mouseClick(menu, Qt::LeftButton, {},
                          menu->actionGeometry(menu->actions().at(1)).center());

        QCOMPARE(panel.store.playlist().items.size(), 2);
        QCOMPARE(panel.store.playlist().indexOf(clicked), -1);
        QVERIFY(panel.store.playlist().indexOf(selected) >= 0);
        QCOMPARE(panel.count(), QStringLiteral("2"));
    }

    void contextMenuPlaysTheClickedRow()
    {
        Panel panel;
        panel.store.add(
            {testMediaUrl(QStringLiteral("audio.wav")), testMediaUrl(QStringLiteral("audio.flac"))},
            false);
        panel.windowClick(Qt::RightButton, 1);
        QMenu* menu = nullptr;
        QTRY_VERIFY(menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()));
        QTest::mouseClick(menu, Qt::LeftButton, {},
                          menu->actionGeometry(menu->actions().at(0)).center());
        QCOMPARE(panel.store.playlist().currentID, panel.idAt(1));
        QTRY_VERIFY_WITH_TIMEOUT(panel.store.isPlaying(), timeout);
    }

    void doubleClickOnTheCurrentRowPlaysItAgain()
    {
        Panel panel;
        panel.store.add(
            {testMediaUrl(QStringLiteral("audio.wav")), testMediaUrl(QStringLiteral("seek.mp4"))},
            false);
        panel.store.play(panel.idAt(1));
        // Playback has to be well under way first, or a restart from the beginning could not be
        // told from the first start.
        QTRY_VERIFY_WITH_TIMEOUT(panel.store.isPlaying() && panel.store.elapsed() > 0.5, timeout);

        QStringList statuses;
        QObject listening; // goes first, so no write after the list is gone reaches it
        connect(&panel.store, &PlayerStore::statusChanged, &listening,
                [&] { statuses << panel.store.status(); });
        QWidget* viewport = panel.list()->viewport();
        QTest::mouseDClick(panel.window.windowHandle(), Qt::LeftButton, {},
                           viewport->mapTo(&panel.window, panel.rowCentre(1)));
        QCOMPARE(panel.store.playlist().currentID, panel.idAt(1));
        // Playback that was never interrupted would meet this condition as well. The restart shows
        // in the opening status, which can only be recorded after the first start, because the
        // listener is connected once that is done.
        QTRY_VERIFY_WITH_TIMEOUT(panel.store.isPlaying() && panel.store.elapsed() > 0.1, timeout);
        QVERIFY(statuses.contains(QStringLiteral("Abriendo…")));
        QVERIFY(panel.store.elapsed() < 2); // started again from the beginning
    }

    void deleteKeyRemovesTheSelection()
    {
        Panel panel;
        panel.store.add(
            {testMediaUrl(QStringLiteral("audio.wav")), testMediaUrl(QStringLiteral("audio.flac"))},
            false);
        // Key events sent to the window go to its focus widget, so the window has to be active
        // before the click can give the list the focus.
        QVERIFY(panel.activate());
        QTest::mouseClick(panel.list()->viewport(), Qt::LeftButton, {}, panel.rowCentre(0));
        QVERIFY(panel.list()->hasFocus());
        const QUuid removed = panel.idAt(0);
        QTest::keyClick(panel.window.windowHandle(), Qt::Key_Delete);
        QCOMPARE(panel.store.playlist().items.size(), 1);
        QCOMPARE(panel.store.playlist().indexOf(removed), -1);
        QCOMPARE(panel.count(), QStringLiteral("1"));
    }

    // Delete belongs to the list: with the keyboard elsewhere in the window it removes nothing.
    void deleteKeyOutsideTheListRemovesNothing()
    {
        Panel panel;
        panel.store.add(
            {testMediaUrl(QStringLiteral("audio.wav")), testMediaUrl(QStringLiteral("audio.flac"))},
            false);
        // Selected through the store and not by a click, which would focus the list. With an entry
        // selected, a Delete handled for the whole window would remove it, so the test can notice
        // that.
        panel.store.setSelection(panel.idAt(0));
        panel.video->setFocusPolicy(Qt::StrongFocus);
        QVERIFY(panel.giveFocus(panel.video));
        QTest::keyClick(panel.window.windowHandle(), Qt::Key_Delete);
        QCOMPARE(panel.store.playlist().items.size(), 2);
        QCOMPARE(panel.store.selection(), panel.idAt(0));
        // The same key in the list does remove.
        QVERIFY(panel.giveFocus(panel.list()));
        QTest::keyClick(panel.window.windowHandle(), Qt::Key_Delete);
        QCOMPARE(panel.store.playlist().items.size(), 1);
    }

    // The model follows playlist writes with the smallest change: a write that changes
    // nothing, or only the selection, touches no row.
    void modelChangesAreIncremental()
    {
        Panel panel;
        panel.store.add({testMediaUrl(QStringLiteral("audio.wav")),
                         testMediaUrl(QStringLiteral("audio.flac")),
                         testMediaUrl(QStringLiteral("audio.mp3"))},
                        false);
        auto* model = panel.view->model();
        QSignalSpy resets(model, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy moved(model, &QAbstractItemModel::rowsMoved);
        QSignalSpy changed(model, &QAbstractItemModel::dataChanged);

        // The argument of moveSelection() is an offset: 0 leaves the entry in row 1, where an
        // absolute row would have taken it to the top. Offset 1, further down, takes it from row 1
        // to row 2, and the model reports that as one move and not as a removal with an insertion.
        panel.store.setSelection(panel.idAt(1));
        panel.store.moveSelection(0); // writes the same playlist
        QCOMPARE(resets.size() + inserted.size() + removed.size() + moved.size() + changed.size(),
                 0);

        panel.store.moveSelection(1);
        QCOMPARE(moved.size(), 1);
        panel.store.add({testMediaUrl(QStringLiteral("audio.ogg"))}, false);
        QCOMPARE(inserted.size(), 1);
        panel.store.removeSelection();
        QCOMPARE(removed.size(), 1);
        QCOMPARE(resets.size(), 0);

        // The rows match the store's order after each step.
        QCOMPARE(model->rowCount(), panel.store.playlist().items.size());
        // Three entries, one more and one less leave rows 0 to 2. Comparing IDs catches a model
        // that sends the right number of signals but ends up in another order.
        for (int row = 0; row < model->rowCount(); ++row)
            QCOMPARE(model->index(row).data(PlaylistModel::IdRole).toUuid(), panel.idAt(row));
    }

    void widths()
    {
        Panel panel;
        QCOMPARE(panel.view->minimumWidth(), 240);
        QCOMPARE(panel.view->sizeHint().width(), 275);
        QCOMPARE(panel.view->maximumWidth(), 330);
    }

    // The window's single-key commands win over the list's own use of those keys.
    void menuKeysReachTheMenu_data()
    {
        // These keys also mean something to a Qt item view: the arrows move its cursor, Space
        // selects and a letter searches by typing. With the list focused, both sides could claim
        // them.
        QTest::addColumn<int>("key");
        QTest::newRow("space") << int(Qt::Key_Space);
        QTest::newRow("left") << int(Qt::Key_Left);
        QTest::newRow("right") << int(Qt::Key_Right);
        QTest::newRow("m") << int(Qt::Key_M);
    }
    void menuKeysReachTheMenu()
    {
        QFETCH(int, key);
        Panel panel;
        // Something playing that can seek: every one of these commands is enabled.
        panel.store.add(
            {testMediaUrl(QStringLiteral("seek.mp4")), testMediaUrl(QStringLiteral("audio.flac"))},
            true);
        QTRY_VERIFY_WITH_TIMEOUT(panel.store.isPlaying() && panel.store.isSeekable(), timeout);
        QAction* command = nullptr;
        for (QAction* action : panel.window.actions()) {
            if (action->shortcuts().contains(QKeySequence(key)))
                command = action;
        }
        QVERIFY(command && command->isEnabled());
        QSignalSpy triggered(command, &QAction::triggered);
        QVERIFY(panel.activate());
        QTest::mouseClick(panel.list()->viewport(), Qt::LeftButton, {}, panel.rowCentre(0));
        QVERIFY(panel.list()->hasFocus());
        QTest::keyClick(panel.window.windowHandle(), Qt::Key(key));
        // One trigger shows that the command ran once, and the selection still on row 0 shows that
        // the list did not act on the key too.
        QCOMPARE(triggered.size(), 1);
        QCOMPARE(panel.store.selection(), panel.idAt(0));
    }

private:
    QTemporaryDir dir_;
};

QTEST_MAIN(PlaylistViewTest)
#include "tst_playlistview.moc"

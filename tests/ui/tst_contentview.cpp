/*
 * Drives ContentView in a real window and checks what the user would see: the playlist panel, cut
 * names, the error alert, the toolbar, the loading spinner, and palette and font changes. Qt Test
 * calls init() before a test function and cleanup() after it, once per data row, so no window or
 * store passes from one test to the next. Tests click, press keys or write to the store, then read
 * the widgets back by object name. The QTRY_ macros wait where a result arrives through the event
 * loop; plain QVERIFY and QCOMPARE demand it at once. Two tests build a window of their own, one
 * on a fake player engine, one under a larger font.
 */
#include "core/playerstore.h"
#include "support/contentwindow.h"
#include "support/fakeplayer.h"
#include "ui/commands.h"
#include "ui/contentview.h"
#include "ui/videoarea.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <memory>

class TestContentView : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void playlistButtonFlipsThePanel();
    void windowAndVideoAreaKeepTheirMinimumSizes();
    void longNamesAreCut();
    void alertFollowsTheError();
    void alertDismissedByEscapeClearsTheError();
    void toolbarButtons();
    void appearActionRunsOnEachShow();
    void spinnerSitsAtTheBottomWhileLoading();
    void spinnerOverThePictureHasAWindowOfItsOwn();
    void paletteChangesReachEveryView_data();
    void paletteChangesReachEveryView();
    void titleAndStripFitALargerFont();

private:
    QString fullText(const char* name) const;

    // Owns the window, the store and the view. The three pointers below borrow from it and dangle
    // once cleanup() resets it, so init() has to set them again.
    std::unique_ptr<ContentWindow> main_;
    PlayerStore* store_ = nullptr;
    QMainWindow* window_ = nullptr;
    ContentView* content_ = nullptr;
    int appeared_ = 0;
};

void TestContentView::init()
{
    main_ = std::make_unique<ContentWindow>();
    store_ = &main_->store;
    window_ = &main_->window;
    content_ = main_->content;
    appeared_ = 0;
    // Set before show(), so that the first showing is counted too; appearActionRunsOnEachShow()
    // starts from that 1.
    content_->setAppearAction([this] { ++appeared_; });
    QVERIFY(main_->show());
}

void TestContentView::cleanup()
{
    main_.reset();
}

// The uncut text a label keeps in its "fullText" property, while text() holds what fits. A missing
// label gives a null string, so a comparison with a real name fails instead of crashing.
QString TestContentView::fullText(const char* name) const
{
    auto* label = window_->findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->property("fullText").toString() : QString();
}

void TestContentView::playlistButtonFlipsThePanel()
{
    QWidget* panel = window_->findChild<QWidget*>("playlistView");
    QWidget* area = content_->videoArea();
    // The panel has to start open: the first click below is expected to hide it, the second to
    // bring it back.
    QVERIFY(content_->showPlaylist() && panel->isVisible());
    const QRect firstArea = area->geometry();
    auto* button = window_->findChild<QToolButton*>("togglePlaylistButton");
    QVERIFY(button);

    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(!content_->showPlaylist());
    QVERIFY(!panel->isVisible());
    // The panel hides at once, but the layout hands its width to the video area later, through the
    // event loop.
    QTRY_VERIFY(area->width() > firstArea.width());

    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(content_->showPlaylist());
    QVERIFY(panel->isVisible());
    QTRY_COMPARE(area->geometry(), firstArea);
}

void TestContentView::windowAndVideoAreaKeepTheirMinimumSizes()
{
    // Asks for far less than the content allows, so the minimum sizes must win. At 820 wide with
    // the video area at its 530, the panel and the splitter are left 290.
    window_->resize(200, 200);
    QTRY_VERIFY(content_->width() >= 820 && content_->height() >= 520);
    QVERIFY(content_->videoArea()->width() >= 530);
    QVERIFY(content_->videoArea()->height() >= 300);
}

void TestContentView::longNamesAreCut()
{
    QTemporaryDir folder;
    // Long enough to overflow two title lines at the window's size. The suffix is added apart,
    // because the title shows the name without ".mp3" and the strip shows it with.
    const QString name = QStringLiteral(
        "Una grabación con un nombre larguísimo que no cabe de ninguna manera en una línea "
        "ni tampoco en dos líneas del título de la zona de vídeo de Quivera, ni con ventana "
        "ancha ni estrecha, porque sigue y sigue y sigue");
    const QString path = folder.filePath(name + ".mp3");
    QVERIFY(QFile::copy(testMediaPath("audio.mp3"), path));
    store_->add({QUrl::fromLocalFile(path)}, false);
    store_->play(store_->playlist().items.first().id);

    QCOMPARE(fullText("overlayTitle"), name);
    auto* title = window_->findChild<QLabel*>("overlayTitle");
    // One line break means exactly two lines; the ellipsis (U+2026) at the end shows that the
    // second was cut.
    QCOMPARE(title->text().count('\n'), 1);
    QVERIFY(title->text().endsWith(QChar(0x2026)));
    QVERIFY(title->alignment() & Qt::AlignHCenter);

    QCOMPARE(fullText("stripName"), name + ".mp3");
    auto* strip = window_->findChild<QLabel*>("stripName");
    QVERIFY(!strip->text().contains('\n'));
    QVERIFY(strip->text().endsWith(QChar(0x2026)));
}

void TestContentView::alertFollowsTheError()
{
    // The alert may not exist before the first error, so a null pointer passes here as well as a
    // hidden one.
    QVERIFY(!content_->errorAlert() || !content_->errorAlert()->isVisible());
    store_->setError(QStringLiteral("uno"));
    QMessageBox* alert = content_->errorAlert();
    QVERIFY(alert);
    QTRY_VERIFY(alert->isVisible());
    QCOMPARE(alert->windowTitle(), QStringLiteral("No se pudo abrir el archivo"));
    QCOMPARE(alert->informativeText(), QStringLiteral("uno"));

    // A new text while open changes the message of the same alert.
    store_->setError(QStringLiteral("dos"));
    QCOMPARE(content_->errorAlert(), alert);
    QVERIFY(alert->isVisible());
    QCOMPARE(alert->informativeText(), QStringLiteral("dos"));

    // Cleared by the store: the alert goes, and the store is not written again.
    QSignalSpy writes(store_, &PlayerStore::errorChanged);
    store_->setError(std::nullopt);
    QTRY_VERIFY(!alert->isVisible());
    // The one signal is from the setError() call above. A second would mean that the closing alert
    // had written to the store as well.
    QCOMPARE(writes.size(), 1);

    // An empty text is still an error to show.
    store_->setError(QString());
    QTRY_VERIFY(alert->isVisible());
    QCOMPARE(alert->informativeText(), QString());

    auto* accept = qobject_cast<QPushButton*>(alert->buttons().first());
    QCOMPARE(accept->text(), QStringLiteral("Aceptar"));
    // The reject role makes this the button QMessageBox takes for Escape, so both ways out clear
    // the error.
    QCOMPARE(alert->buttonRole(accept), QMessageBox::RejectRole);
    QTest::mouseClick(accept, Qt::LeftButton);
    QTRY_VERIFY(!alert->isVisible());
    QCOMPARE(store_->error(), std::nullopt);
}

void TestContentView::alertDismissedByEscapeClearsTheError()
{
    store_->setError(QStringLiteral("tres"));
    QMessageBox* alert = content_->errorAlert();
    QTRY_VERIFY(alert->isVisible());
    // The key is sent once the window system has exposed the alert, so that it reaches a dialog
    // really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(alert));
    QTest::keyClick(alert, Qt::Key_Escape);
    QTRY_VERIFY(!alert->isVisible());
    QCOMPARE(store_->error(), std::nullopt);
}

void TestContentView::toolbarButtons()
{
    QToolBar* bar = content_->toolBar();
    // The bar belongs to the window, not to the content view, so its widgets are looked up from
    // the window or from the bar itself.
    QCOMPARE(bar->parentWidget(), window_);
    auto* toggle = window_->findChild<QAction*>("togglePlaylistAction");
    // The open button runs the window's open command under a name of its own.
    auto* openButton = bar->findChild<QToolButton*>("toolbarOpenFilesButton");
    QVERIFY(toggle && openButton);
    QCOMPARE(toggle->text(), QStringLiteral("Mostrar lista"));
    QCOMPARE(toggle->toolTip(), QStringLiteral("Mostrar u ocultar lista"));
    QCOMPARE(openButton->text(), QStringLiteral("Abrir archivos"));
    QCOMPARE(openButton->accessibleName(), QStringLiteral("Abrir archivos"));
    QCOMPARE(openButton->toolTip(), QString());
    QVERIFY(!toggle->icon().isNull());
    QVERIFY(!openButton->icon().isNull());
    // Leading and trailing sides of the bar.
    QWidget* toggleButton = bar->widgetForAction(toggle);
    QVERIFY(toggleButton->x() < 40);
    // The limits leave room for the style's margins: in a bar 1100 wide, the button's right edge
    // must lie beyond 1040.
    QVERIFY(openButton->geometry().right() > bar->width() - 60);

    int chooserCalls = 0;
    // Replaces the chooser with one that answers at once with no files: no dialog blocks the test,
    // and the counter shows that both open buttons end up here.
    store_->setFileChooser([&](const OpenPanelRequest&, auto chosen) {
        ++chooserCalls;
        chosen({});
    });
    QTest::mouseClick(openButton, Qt::LeftButton);
    QCOMPARE(chooserCalls, 1);
    QTest::mouseClick(window_->findChild<QPushButton*>("overlayOpenButton"), Qt::LeftButton);
    QCOMPARE(chooserCalls, 2);
}

void TestContentView::appearActionRunsOnEachShow()
{
    // The showing in init() is the first; hiding and showing again must add exactly one more.
    QCOMPARE(appeared_, 1);
    window_->hide();
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_));
    QCOMPARE(appeared_, 2);
}

void TestContentView::spinnerSitsAtTheBottomWhileLoading()
{
    VideoArea* area = content_->videoArea();
    QWidget* overSpinner = area->loadingIndicator();
    QWidget* inlineSpinner = area->inlineLoadingIndicator();
    QVERIFY(!overSpinner->isVisible() && !inlineSpinner->isVisible());
    const QRect areaRect = area->rect();
    // A file opens with the overlay up: the spinner inside it turns, and no window of its own
    // is shown for it; it sits centred near the bottom of the area.
    const auto checkOpening = [&] {
        // Run straight after add() or play(), before events are processed, so the loading state
        // and the spinner must be up by the time those calls return.
        QVERIFY(store_->isLoading());
        QVERIFY(area->idleOverlay()->isVisible());
        QVERIFY(inlineSpinner->isVisible());
        QVERIFY(!overSpinner->isVisible());
        // The inline spinner lies inside the overlay, so its corner is mapped into the area's
        // coordinates before comparing.
        const QRect at(inlineSpinner->mapTo(area, QPoint(0, 0)), inlineSpinner->size());
        // QRect::bottom() is the last row inside: in an area 300 high it is 299, so the spinner
        // must end at 279, with 20 rows free below. The centre may be one pixel off through
        // integer rounding.
        QCOMPARE(at.bottom(), areaRect.bottom() - 20);
        QVERIFY(qAbs(at.center().x() - areaRect.center().x()) <= 1);
        // The hidden native spinner already has the same place, so changing from one to the other
        // makes no jump.
        QCOMPARE(overSpinner->geometry(), at);
    };
    store_->add({testMediaUrl("seek.mp4")}, true);
    checkOpening();
    QTRY_VERIFY_WITH_TIMEOUT(!store_->isLoading(), 20000);
    QVERIFY(!inlineSpinner->isVisible() && !overSpinner->isVisible());
    // The next file brings it back to the same place.
    store_->play(store_->playlist().items.first().id);
    checkOpening();
    QTRY_VERIFY_WITH_TIMEOUT(!store_->isLoading(), 20000);
    QVERIFY(!inlineSpinner->isVisible() && !overSpinner->isVisible());
}

// Loading with the picture on screen (a stream that buffers again): the overlay stays down and
// the spinner is the native one, the only kind that shows above libVLC's picture.
void TestContentView::spinnerOverThePictureHasAWindowOfItsOwn()
{
    QTemporaryDir folder;
    // An empty file is enough: the engine is fake, and the picture size and the player states are
    // supplied by hand below.
    const QString path = folder.filePath(QStringLiteral("stream.mp4"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // Null until the factory fills it in, which must have happened by the time add() returns,
    // since it is used right after. The store is declared before the window so that it is
    // destroyed after the views that refer to it.
    FakePlayer* engine = nullptr;
    PlayerStore store(false, fakePlayerFactory(engine));
    QMainWindow window;
    Commands commands(store, window);
    auto* content = new ContentView(store, commands, &window);
    window.setCentralWidget(content);
    window.resize(1100, 680);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    VideoArea* area = content->videoArea();

    store.add({QUrl::fromLocalFile(path)}, true);
    engine->video = QSize(640, 360);
    engine->report(engine::PlayerState::Playing);
    QTRY_VERIFY(store.hasVideo() && !store.isLoading());
    QVERIFY(!area->idleOverlay()->isVisible());
    // The picture stays while playback stalls: loading is true again but hasVideo() was already
    // reached, which is what separates this case from a file being opened.
    engine->playing = false;
    engine->report(engine::PlayerState::Buffering);
    QTRY_VERIFY(store.isLoading());
    QVERIFY(!area->idleOverlay()->isVisible());
    QVERIFY(area->loadingIndicator()->isVisible());
    QVERIFY(area->loadingIndicator()->testAttribute(Qt::WA_NativeWindow));
    QVERIFY(!area->inlineLoadingIndicator()->isVisible());
    engine->report(engine::PlayerState::Playing);
    QTRY_VERIFY(!store.isLoading());
    QVERIFY(!area->loadingIndicator()->isVisible());
}

// A new palette (the desktop switching to dark, say) reaches every view, also the colours the
// views pick themselves: dimmed texts, divider lines, the sidebar list, the overlay's button.
void TestContentView::paletteChangesReachEveryView_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<int>("role");   // the role the widget draws with
    QTest::addColumn<int>("source"); // the role of the application palette it takes
    // Kept as int because a data row checks the type of what is streamed into it; a bare QPalette
    // enumerator would not match an int column.
    const int windowText = QPalette::WindowText;
    const int placeholder = QPalette::PlaceholderText;
    QTest::newRow("status text") << "stripStatus" << windowText << placeholder;
    QTest::newRow("strip divider") << "stripDivider" << windowText << int(QPalette::Mid);
    QTest::newRow("panel header divider")
        << "playlistHeaderDivider" << windowText << int(QPalette::Mid);
    QTest::newRow("panel bar divider") << "playlistBarDivider" << windowText << int(QPalette::Mid);
    QTest::newRow("panel count") << "playlistCount" << windowText << placeholder;
    // The list draws its background with Base but must take the colour of Window, so that it
    // blends with the panel around it.
    QTest::newRow("sidebar list") << "playlistList" << int(QPalette::Base) << int(QPalette::Window);
    QTest::newRow("elapsed time") << "elapsedLabel" << windowText << placeholder;
    QTest::newRow("overlay button")
        << "overlayOpenButton" << int(QPalette::Button) << int(QPalette::Highlight);
}

void TestContentView::paletteChangesReachEveryView()
{
    QFETCH(QString, widget);
    QFETCH(int, role);
    QFETCH(int, source);
    const QPalette original = QApplication::palette();
    // The palette belongs to the whole application, and a failed check returns early; the guard
    // puts the original back on either way out, before the next row runs.
    const auto restore = qScopeGuard([&] { QApplication::setPalette(original); });
    QPalette dark = original;
    dark.setColor(QPalette::Window, QColor(30, 30, 32));
    dark.setColor(QPalette::WindowText, QColor(235, 235, 235));
    // The source colours differ clearly from one another, so a widget taking the wrong role cannot
    // match by chance: PlaceholderText is reddish, Mid greenish, Highlight bluish.
    dark.setColor(QPalette::PlaceholderText, QColor(150, 20, 20));
    dark.setColor(QPalette::Mid, QColor(20, 150, 20));
    dark.setColor(QPalette::Highlight, QColor(20, 20, 150));
    QApplication::setPalette(dark);

    auto* shown = window_->findChild<QWidget*>(widget);
    QVERIFY(shown);
    const QColor expected = dark.color(QPalette::ColorRole(source));
    if (widget == QLatin1String("overlayOpenButton")) {
        // Its style sheet fills it with the accent colour: look at what it draws.
        QTRY_COMPARE(shown->grab().toImage().pixelColor(shown->width() / 2, 3), expected);
    } else {
        QTRY_COMPARE(shown->palette().color(QPalette::ColorRole(role)), expected);
    }
}

// At a larger system font the title and the strip are still cut to their width, in the font
// they are drawn in, also after the font changed under a text already shown.
void TestContentView::titleAndStripFitALargerFont()
{
    const QFont original = QApplication::font();
    const auto restore = qScopeGuard([&] { QApplication::setFont(original); });
    QFont larger = original;
    larger.setPointSizeF(original.pointSizeF() * 2);
    QApplication::setFont(larger);
    // Built after the font change, so its labels start out with the larger font. It is also
    // destroyed before the guard above restores the font.
    ContentWindow bigger;
    QVERIFY(bigger.show());

    QTemporaryDir folder;
    const QString name = QStringLiteral("Una grabación con un nombre muy largo que no cabe en una "
                                        "línea ni en dos a este tamaño de letra, ni de lejos");
    const QString path = folder.filePath(name + ".mp3");
    QVERIFY(QFile::copy(testMediaPath("audio.mp3"), path));
    bigger.store.add({QUrl::fromLocalFile(path)}, false);
    bigger.store.play(bigger.store.playlist().items.first().id);

    auto* title = bigger.window.findChild<QLabel*>("overlayTitle");
    auto* strip = bigger.window.findChild<QLabel*>("stripName");
    // Measures each line in the label's own font against the width inside its margins. The
    // ellipsis is required too, so a label that is still empty does not pass: splitting an empty
    // text gives one empty line, which does not end in it.
    const auto fits = [](QLabel* label) {
        const QFontMetrics metrics(label->font());
        const QStringList lines = label->text().split('\n');
        for (const QString& line : lines) {
            if (metrics.horizontalAdvance(line) > label->contentsRect().width())
                return false;
        }
        return !lines.isEmpty() && lines.last().endsWith(QChar(0x2026));
    };
    QTRY_VERIFY(fits(title));
    QTRY_VERIFY(fits(strip));

    QFont titleFont = title->font();
    // Half as large again, in whole pixels: 20 becomes 30. This needs a title font sized in
    // pixels, as pixelSize() is -1 for one sized in points.
    titleFont.setPixelSize(titleFont.pixelSize() * 3 / 2);
    title->setFont(titleFont);
    // No waiting here: the font change event is delivered inside setFont(), and the title must be
    // cut anew by the time it returns.
    QVERIFY(fits(title));
    bigger.store.stop();
}

// Supplies main() with a QApplication, which widgets need. The .moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestContentView)
#include "tst_contentview.moc"

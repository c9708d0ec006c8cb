/*
 * Checks that the transport bar and the player store stay in step in both directions: what
 * playback changes must show in the labels, sliders and buttons, and what the user does there must
 * reach the store. Most tests build a Bench, bring its store into a known state, send events to a
 * widget and then read both sides. Playback advances in the event loop, so its effects are awaited
 * with a timeout, while the effects of a click or a seek are often compared at once. Helpers work
 * out where on a slider to press, and an event filter counts repaints for the test of an idle bar.
 */
#include "core/playerstore.h"
#include "support/viewwindow.h"
#include "ui/commands.h"
#include "ui/shortcuttext.h"
#include "ui/timetext.h"
#include "ui/transportview.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>
#include <functional>
#include <memory>

// The transport bar on a real store playing generated media through libVLC, driven with real
// mouse and keyboard events.
namespace {

// Milliseconds, as the upper limit of a wait; a wait ends as soon as its condition holds, so a
// large value costs time just when a test fails.
constexpr int timeout = 20000;

// The bar under the video area (where libVLC draws, as in the main window).
class Bench : public ViewWindow {
public:
    Bench()
    {
        // The layout makes both widgets children of the window, which then deletes them. Stretch 1
        // gives the video the spare height, so the bar stays at the bottom with its own.
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        video->setMinimumSize(320, 200);
        view = new TransportView(store, *commands, &window);
        layout->addWidget(video, 1);
        layout->addWidget(view);
        window.resize(820, 420);
        show();
    }

    QString symbol(const char* button) const
    {
        // A button without this property gives an empty string, so a wrong symbol shows up as a
        // failed comparison.
        return child<QAbstractButton>(button)->property("symbol").toString();
    }
    QString text(const char* label) const { return child<QLabel>(label)->text(); }
    QSlider* position() const { return child<QSlider>("positionSlider"); }
    QSlider* volume() const { return child<QSlider>("volumeSlider"); }

    // Starts the 10-second clip and waits until it plays and can seek.
    bool playLongClip(double atLeast = 0.3)
    {
        // The second argument asks for playback to start; with false, as in
        // previousAndNextFollowThePlaylist, the items are added and none becomes current.
        store.add({testMediaUrl(QStringLiteral("seek.mp4"))}, true);
        return QTest::qWaitFor(
            [&] {
                // The length and the ability to seek become known some time after the start, and
                // an elapsed time above atLeast shows that the clock is running. If this does not
                // come about in time the result is false, which callers must check.
                return store.isPlaying() && store.isSeekable() && store.duration() > 5 &&
                       store.elapsed() > atLeast;
            },
            timeout);
    }

    // A seek writes `elapsed` at once, inside the gesture; refreshes only come from the
    // event loop, which widget events sent by QTest do not run. So the writes made while
    // `gesture` runs are the seeks it made.
    int seeksDuring(const std::function<void()>& gesture)
    {
        int writes = 0;
        const auto connection =
            QObject::connect(&store, &PlayerStore::elapsedChanged, [&] { ++writes; });
        gesture();
        // The lambda writes to a local variable, so the connection must end before this method
        // returns; otherwise the next refresh would write to a dead variable.
        QObject::disconnect(connection);
        return writes;
    }

    // Belongs to the window through the layout; not to be deleted here.
    TransportView* view = nullptr;
};

// A 16-bit mono PCM WAV file with a 440 Hz tone.
bool writeTone(const QString& path, double seconds)
{
    constexpr quint32 rate = 44100;
    // For 0.4 s this gives 17640 samples, and so 35280 bytes of data at two bytes a sample.
    const quint32 samples = quint32(rate * seconds);
    const quint32 dataSize = samples * 2;
    QByteArray wav;
    QDataStream out(&wav, QIODevice::WriteOnly);
    // WAV numbers are little-endian, while QDataStream writes big-endian by default.
    out.setByteOrder(QDataStream::LittleEndian);
    // The tags go out raw because operator<< would put a length in front of the text.
    out.writeRawData("RIFF", 4);
    // The RIFF size counts what follows this field: 4 bytes for WAVE, 24 for the format block with
    // its header, 8 for the data header, then the samples. For 0.4 s that is 35316.
    out << quint32(36 + dataSize);
    out.writeRawData("WAVEfmt ", 8);
    // In order: size of the format block, PCM, one channel, samples per second, bytes per second,
    // bytes per sample frame, bits per sample. The rate and the two sizes after it must agree with
    // the samples written below.
    out << quint32(16) << quint16(1) << quint16(1) << rate << quint32(rate * 2) << quint16(2)
        << quint16(16);
    out.writeRawData("data", 4);
    out << dataSize;
    for (quint32 i = 0; i < samples; ++i)
        out << qint16(8000 * std::sin(2 * M_PI * 440 * i / rate));
    QFile file(path);
    // False when the file cannot be opened or takes fewer bytes than were built; the file is
    // closed when it goes out of scope.
    return file.open(QIODevice::WriteOnly) && file.write(wav) == wav.size();
}

// The window's command that a key without modifiers runs.
QAction* commandWithKey(const Bench& bench, int key)
{
    // The whole key sequence is compared, so Key_Left finds the command on Left and not one on
    // Ctrl+Left. Without a match the result is null, which callers check before use.
    for (QAction* action : bench.window.actions()) {
        if (action->shortcuts().contains(QKeySequence(key)))
            return action;
    }
    return nullptr;
}

// Asks the style where it draws the handle, since a press beside it would count as a click on the
// groove and not start a drag. The option is filled by hand because QSlider's own initStyleOption
// is protected.
QPoint handleCentre(QSlider* slider)
{
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    // The handle is drawn at sliderPosition, which may differ from value while a drag is going on.
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.subControls = QStyle::SC_All;
    return slider->style()
        ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider)
        .center();
}

// The point of the groove that stands for `fraction` of the range.
QPoint groovePoint(QSlider* slider, double fraction)
{
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    // The handle's place does not matter here, as its width is the one thing taken from it.
    option.sliderPosition = slider->minimum();
    option.subControls = QStyle::SC_All;
    const QRect groove = slider->style()->subControlRect(QStyle::CC_Slider, &option,
                                                         QStyle::SC_SliderGroove, slider);
    const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &option,
                                                         QStyle::SC_SliderHandle, slider);
    // The handle's centre cannot reach the ends of the groove: it stays half a handle away from
    // both. With a groove of 300 pixels, a handle of 20 and a fraction of 0.8, the span is 280 and
    // the point lies 10 + 224 = 234 pixels from the groove's left edge.
    const int span = groove.width() - handle.width();
    return QPoint(groove.x() + handle.width() / 2 + int(span * fraction), groove.center().y());
}

} // namespace

// Counts the repaints of a widget tree and the layouts asked of its window, and whether
// something outside it disturbed the window meanwhile (other windows on the shared test screen
// cover it, take the focus, ...), which repaints for reasons of its own.
class RepaintCounter : public QObject {
public:
    // Watches the widgets that exist now; children added to the tree later are not counted. The
    // window is watched too, because requests for a layout and changes of activation arrive there.
    explicit RepaintCounter(QWidget* tree)
    {
        tree->window()->installEventFilter(this);
        // Expose events go to the native window and not to the widget, so it needs a filter of its
        // own. It is null until the window has been created.
        if (QWindow* handle = tree->window()->windowHandle())
            handle->installEventFilter(this);
        tree->installEventFilter(this);
        for (QWidget* widget : tree->findChildren<QWidget*>())
            widget->installEventFilter(this);
    }
    // Starts a new round of measuring with the filters still in place, so one counter can serve
    // several attempts.
    void reset()
    {
        paints = layouts = 0;
        disturbed = false;
        painted.clear();
    }
    int paints = 0;
    int layouts = 0;
    bool disturbed = false;
    // Object names of the repainted widgets in order of painting, kept for the failure message.
    QStringList painted;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Paint:
            ++paints;
            painted << watched->objectName();
            break;
        case QEvent::LayoutRequest:
            ++layouts;
            break;
        // One of these is enough to spoil a round: a pointer that enters or a window that loses
        // activation can repaint the bar although the store changed nothing.
        case QEvent::Expose:
        case QEvent::ActivationChange:
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate:
        case QEvent::Enter:
        case QEvent::Leave:
            disturbed = true;
            break;
        default:
            break;
        }
        // The event goes on to its receiver, so counting does not alter what the widgets do.
        return false;
    }
};

// Qt Test runs the private slots one by one; a slot whose name ends in _data fills the table, and
// its partner then runs once per row.
class TransportViewTest : public QObject {
    Q_OBJECT
private slots:
    void nothingLoaded()
    {
        Bench bench;
        QCOMPARE(bench.text("elapsedLabel"), QStringLiteral("0:00"));
        QCOMPARE(bench.text("durationLabel"), QStringLiteral("0:00"));
        QCOMPARE(bench.position()->minimum(), 0);
        // With no duration the range is still one second, so the slider does not end up with an
        // empty range.
        QCOMPARE(bench.position()->maximum(), TransportView::sliderValue(1));
        QVERIFY(!bench.position()->isEnabled());
        QVERIFY(!bench.child<QAbstractButton>("skipBackButton")->isEnabled());
        QVERIFY(!bench.child<QAbstractButton>("skipForwardButton")->isEnabled());
        QVERIFY(!bench.child<QAbstractButton>("previousButton")->isEnabled());
        QVERIFY(!bench.child<QAbstractButton>("nextButton")->isEnabled());

        // Play/pause stays enabled; on an empty list it asks for files.
        auto* playPause = bench.child<QAbstractButton>("playPauseButton");
        QVERIFY(playPause->isEnabled());
        QTest::mouseClick(playPause, Qt::LeftButton);
        QCOMPARE(bench.chooserCalls, 1);
    }

    // The scrub row's rule, for values real media cannot produce on demand.
    void scrubRowRule_data()
    {
        QTest::addColumn<double>("elapsed");
        QTest::addColumn<double>("duration");
        QTest::addColumn<bool>("scrubbing");
        QTest::addColumn<double>("preview");
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("value");

        QTest::newRow("nothing loaded") << 0.0 << 0.0 << false << 0.0 << "0:00"
                                        << "0:00" << 1000 << 0;
        // Slider values are milliseconds. The position becomes 200, but the maximum stays at 1000
        // and not 400, and both texts drop the fraction.
        QTest::newRow("medium of 0.4 s") << 0.2 << 0.4 << false << 0.0 << "0:00"
                                         << "0:00" << 1000 << 200;
        // The text shows the elapsed time as it is, while the slider's value is held at the
        // maximum: 125 s reads 2:05, yet the handle stands at 120000.
        QTest::newRow("elapsed past duration") << 125.0 << 120.0 << false << 0.0 << "2:05"
                                               << "2:00" << 120000 << 120000;
        // While scrubbing, the preview replaces the elapsed time in both text and handle: 61.5 s
        // gives 1:01 and 61500, and the 10 s are ignored.
        QTest::newRow("scrubbing shows the preview") << 10.0 << 120.0 << true << 61.5 << "1:01"
                                                     << "2:00" << 120000 << 61500;
    }
    void scrubRowRule()
    {
        QFETCH(double, elapsed);
        QFETCH(double, duration);
        QFETCH(bool, scrubbing);
        QFETCH(double, preview);
        const auto row = TransportView::scrubRow(elapsed, duration, scrubbing, preview);
        // QTEST compares with the value of the named column in the current row, so the expected
        // values need no QFETCH.
        QTEST(row.elapsedText, "left");
        QTEST(row.durationText, "right");
        QTEST(row.maximum, "maximum");
        QTEST(row.value, "value");
    }

    // A medium shorter than a second, written here: the range stays 0 to 1 s.
    void shortMediumKeepsRangeOfOneSecond()
    {
        // Declared before the bench, so the directory is removed after the store that plays from
        // it is gone.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("short.wav"));
        QVERIFY(writeTone(path, 0.4));
        Bench bench;
        bench.store.add({QUrl::fromLocalFile(path)}, true);
        QTRY_VERIFY_WITH_TIMEOUT(bench.store.duration() > 0, timeout);
        // Makes sure that the file is read as shorter than a second; without this the range check
        // below could pass for another reason.
        QVERIFY(bench.store.duration() < 1);
        QCOMPARE(bench.position()->maximum(), TransportView::sliderValue(1));
        QCOMPARE(bench.text("durationLabel"), QStringLiteral("0:00"));
    }

    void followsPlayback()
    {
        Bench bench;
        // Waiting for 1.2 s of playback lets the slider get past 1000, which the last check needs.
        QVERIFY(bench.playLongClip(1.2));
        QCOMPARE(bench.text("durationLabel"), QStringLiteral("0:10"));
        QCOMPARE(bench.position()->maximum(), TransportView::sliderValue(bench.store.duration()));
        QVERIFY(bench.position()->isEnabled());
        QVERIFY(bench.child<QAbstractButton>("skipBackButton")->isEnabled());
        QVERIFY(bench.child<QAbstractButton>("skipForwardButton")->isEnabled());
        // The store's clock keeps running between the two reads, so one comparison could straddle
        // a change of second; both sides are read again on every retry.
        QTRY_COMPARE_WITH_TIMEOUT(bench.text("elapsedLabel"), timeText(bench.store.elapsed()),
                                  timeout);
        QTRY_VERIFY_WITH_TIMEOUT(bench.position()->value() > 1000, timeout);
    }

    // The store writes every field five times a second; while nothing changes, the bar neither
    // repaints nor asks for a layout.
    void quietWhileNothingChanges_data()
    {
        QTest::addColumn<bool>("toTheEnd");
        QTest::newRow("paused") << false;
        QTest::newRow("after the end") << true;
    }
    void quietWhileNothingChanges()
    {
        QFETCH(bool, toTheEnd);
        Bench bench;
        if (toTheEnd) {
            bench.store.add({testMediaUrl(QStringLiteral("video.mp4"))}, true);
            QTRY_COMPARE_WITH_TIMEOUT(bench.store.status(), QStringLiteral("Finalizado"), timeout);
        } else {
            // Pausing needs a clip that is already playing, so togglePlay() below can be relied on
            // to stop it.
            QVERIFY(bench.playLongClip());
            bench.store.togglePlay();
            QTRY_COMPARE_WITH_TIMEOUT(bench.store.status(), QStringLiteral("En pausa"), timeout);
        }
        int refreshes = 0;
        // The store signals each write of the elapsed time even when the value is the same, so
        // this counts refreshes in a state where nothing moves.
        QObject::connect(&bench.store, &PlayerStore::elapsedChanged, bench.view,
                         [&] { ++refreshes; });
        QTRY_VERIFY_WITH_TIMEOUT(refreshes >= 3, timeout); // the last change is on screen
        // Created after those refreshes, so repaints that belong to the pause or the end of the
        // clip are not counted.
        RepaintCounter counter(bench.view);
        // A round lasts ten refreshes, about two seconds. The first undisturbed round ends the
        // loop and its counts are judged below; after five disturbed ones the test fails, since
        // their counts prove nothing.
        for (int attempt = 0; attempt < 5; ++attempt) {
            counter.reset();
            refreshes = 0;
            QTRY_VERIFY_WITH_TIMEOUT(refreshes >= 10, timeout);
            if (!counter.disturbed)
                break;
        }
        QVERIFY2(!counter.disturbed, "other windows kept covering the bar");
        QVERIFY2(counter.paints == 0, qPrintable(counter.painted.join(QLatin1Char(' '))));
        QCOMPARE(counter.layouts, 0);
    }

    void playPauseFollowsPlaying()
    {
        Bench bench;
        auto* button = bench.child<QAbstractButton>("playPauseButton");
        // The symbol shows what a click would do, not the present state: play while stopped or
        // paused, pause while playing.
        QCOMPARE(bench.symbol("playPauseButton"), QStringLiteral("play.fill"));
        QCOMPARE(button->toolTip(), QStringLiteral("Reproducir (espacio)"));

        QVERIFY(bench.playLongClip());
        QCOMPARE(bench.symbol("playPauseButton"), QStringLiteral("pause.fill"));
        QCOMPARE(button->toolTip(), QStringLiteral("Pausar (espacio)"));

        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!bench.store.isPlaying(), timeout);
        // Compared without a further wait: once isPlaying() reads false, the button must already
        // show it.
        QCOMPARE(bench.symbol("playPauseButton"), QStringLiteral("play.fill"));
        QCOMPARE(button->toolTip(), QStringLiteral("Reproducir (espacio)"));
    }

    void previousAndNextFollowThePlaylist()
    {
        Bench bench;
        auto* previous = bench.child<QAbstractButton>("previousButton");
        auto* next = bench.child<QAbstractButton>("nextButton");
        bench.store.add(
            {testMediaUrl(QStringLiteral("audio.wav")), testMediaUrl(QStringLiteral("audio.flac"))},
            false);
        QVERIFY(!previous->isEnabled()); // no current item yet
        QVERIFY(!next->isEnabled());

        const auto items = bench.store.playlist().items;
        bench.store.play(items.at(0).id);
        // Previous is enabled on the first item too, whereas next depends on an item that follows.
        QVERIFY(previous->isEnabled());
        QVERIFY(next->isEnabled());

        QTest::mouseClick(next, Qt::LeftButton);
        // Read directly after the click, so the change of item has to happen within the click
        // itself.
        QCOMPARE(bench.store.playlist().currentID, items.at(1).id);
        QVERIFY(previous->isEnabled());
        QVERIFY(!next->isEnabled()); // the last item has no next one
    }

    void muteIcon_data()
    {
        QTest::addColumn<bool>("muted");
        QTest::addColumn<double>("volume");
        QTest::addColumn<QString>("symbol");
        QTest::newRow("muted at 50") << true << 50.0 << "speaker.slash.fill";
        QTest::newRow("unmuted at 0") << false << 0.0 << "speaker.slash.fill";
        // The crossed-out speaker stands for a volume of exactly zero; 0.5 must not be rounded
        // down to it.
        QTest::newRow("unmuted at 0.5") << false << 0.5 << "speaker.wave.2.fill";
        QTest::newRow("unmuted at 80") << false << 80.0 << "speaker.wave.2.fill";
    }
    void muteIcon()
    {
        QFETCH(bool, muted);
        QFETCH(double, volume);
        Bench bench;
        bench.store.setVolume(volume);
        bench.store.setMuted(muted);
        QTEST(bench.symbol("muteButton"), "symbol");
        QCOMPARE(bench.child<QAbstractButton>("muteButton")->toolTip(),
                 QStringLiteral("Silenciar (M)"));

        // The button flips the store's flag; the tooltip does not change with it.
        QTest::mouseClick(bench.child<QAbstractButton>("muteButton"), Qt::LeftButton);
        // The flag decides, not the icon: unmuted at volume 0 shows the crossed-out speaker, and a
        // click there still turns muting on.
        QCOMPARE(bench.store.muted(), !muted);
        QCOMPARE(bench.child<QAbstractButton>("muteButton")->toolTip(),
                 QStringLiteral("Silenciar (M)"));
    }

    void toolTipsNameTheShortcuts_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("toolTip");
        QTest::newRow("previous") << "previousButton"
                                  << "Anterior (Ctrl+←)";
        QTest::newRow("back") << "skipBackButton"
                              << "Retroceder 10 segundos (←)";
        QTest::newRow("forward") << "skipForwardButton"
                                 << "Avanzar 10 segundos (→)";
        QTest::newRow("next") << "nextButton"
                              << "Siguiente (Ctrl+→)";
        // This shortcut comes from a function, so the expected text is built from the same source
        // instead of being written out.
        QTest::newRow("full screen")
            << "fullScreenButton"
            << QStringLiteral("Pantalla completa (%1)")
                   .arg(fullScreenShortcut().toString(QKeySequence::NativeText));
    }
    void toolTipsNameTheShortcuts()
    {
        QFETCH(QString, button);
        QFETCH(QString, toolTip);
        Bench bench;
        QCOMPARE(bench.child<QAbstractButton>(button.toLatin1().constData())->toolTip(), toolTip);
    }

    void volumeSliderWritesEveryMove()
    {
        Bench bench;
        bench.store.setVolume(20);
        QSlider* slider = bench.volume();
        // The slider counts in tenths of a volume unit, so 20 becomes 200.
        QCOMPARE(slider->value(), 200);

        QList<double> written;
        QObject listening; // goes first, so no write after the list is gone reaches it
        connect(&bench.store, &PlayerStore::volumeChanged, &listening,
                [&] { written << bench.store.volume(); });
        // The press has to land on the handle, so that the two moves drag it by 20 and then 40
        // pixels.
        const QPoint start = handleCentre(slider);
        QTest::mousePress(slider, Qt::LeftButton, {}, start);
        QTest::mouseMove(slider, start + QPoint(20, 0));
        // Read before the button is released, which shows that the volume follows the drag itself,
        // unlike the position slider, which waits for the release.
        const double afterFirstMove = bench.store.volume();
        QTest::mouseMove(slider, start + QPoint(40, 0));
        QTest::mouseRelease(slider, Qt::LeftButton, {}, start + QPoint(40, 0));

        QVERIFY(afterFirstMove > 20);
        QVERIFY(bench.store.volume() > afterFirstMove);
        QVERIFY(written.size() >= 2);
        QCOMPARE(bench.store.volume(), slider->value() / 10.0);
    }

    // A volume that will not be kept is said on the slider, without a dialog.
    void volumeThatCannotBeKeptIsSaidOnTheSlider()
    {
        // Must exist before the store, which is to find the damaged settings file written below.
        SettingsSandbox settings;
        QVERIFY(QDir().mkpath(settings.path() + QStringLiteral("/Quivera")));
        QFile damaged(settings.path() + QStringLiteral("/Quivera/Quivera.conf"));
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        // A section header cut off before its closing bracket, so the file is not valid INI.
        damaged.write("[Gene");
        // Closing puts the bytes on disk before the store looks at the file.
        damaged.close();
        PlayerStore store(true);
        QWidget window;
        Commands commands(store, window);
        auto* view = new TransportView(store, commands, &window);
        auto* slider = view->findChild<QSlider*>(QStringLiteral("volumeSlider"));
        QVERIFY(slider->toolTip().startsWith(QStringLiteral("Quivera no recordará este volumen")));
        QVERIFY(slider->toolTip().contains(damaged.fileName()));
        // The same sentence is offered to assistive technology, which may not show tooltips.
        QCOMPARE(slider->accessibleDescription(), slider->toolTip());
        store.shutDown();
    }

    // While the user holds the handle, playback goes on but the bar shows the dragged
    // position; letting go makes exactly one seek, to that position.
    void dragPreviewsAndSeeksOnceOnRelease()
    {
        Bench bench;
        QVERIFY(bench.playLongClip(0.5));
        QSlider* slider = bench.position();
        const QPoint start = handleCentre(slider);
        // At 0.8 of a ten-second clip the preview should be near 8 s; the limits of 7 and 9 below
        // leave room for whole pixels.
        const QPoint target = groovePoint(slider, 0.8);

        QCOMPARE(bench.seeksDuring([&] { QTest::mousePress(slider, Qt::LeftButton, {}, start); }),
                 0);
        QCOMPARE(bench.seeksDuring([&] {
            QTest::mouseMove(slider, (start + target) / 2);
            QTest::mouseMove(slider, target);
        }),
                 0);
        QVERIFY(bench.view->isScrubbing());
        const double preview = bench.view->preview();
        QVERIFY2(preview > 7 && preview < 9, qPrintable(QString::number(preview)));
        const int held = slider->sliderPosition();
        const QString heldText = bench.text("elapsedLabel");
        QCOMPARE(heldText, timeText(preview));

        // Let playback run for several refreshes.
        const double before = bench.store.elapsed();
        // At five refreshes a second, 0.6 s of playback is about three chances for a refresh to
        // move the held handle or overwrite its text.
        QTRY_VERIFY_WITH_TIMEOUT(bench.store.elapsed() > before + 0.6, timeout);
        QCOMPARE(slider->sliderPosition(), held);
        QCOMPARE(bench.text("elapsedLabel"), heldText);
        // The preview is above 7 s, so an elapsed time below 5 can come from normal playback but
        // not from a seek to the handle.
        QVERIFY(bench.store.elapsed() < 5); // nothing was sought yet

        QCOMPARE(
            bench.seeksDuring([&] { QTest::mouseRelease(slider, Qt::LeftButton, {}, target); }), 1);
        QVERIFY(!bench.view->isScrubbing());
        // The store takes over the previewed number itself, and at once, so the two are compared
        // without a tolerance.
        QCOMPARE(bench.store.elapsed(), preview);
        // The engine really went there.
        QTRY_VERIFY_WITH_TIMEOUT(
            bench.store.elapsed() > preview && bench.store.elapsed() < preview + 1.5, timeout);
        QTRY_COMPARE_WITH_TIMEOUT(bench.text("elapsedLabel"), timeText(bench.store.elapsed()),
                                  timeout);
    }

    // A click on the groove is one gesture: the handle jumps there and one seek follows.
    void grooveClickSeeksOnce()
    {
        Bench bench;
        QVERIFY(bench.playLongClip(0.5));
        QSlider* slider = bench.position();
        const QPoint target = groovePoint(slider, 0.6);
        // The press moves the handle and shows a preview, as in a drag; the seek waits for the
        // release.
        QCOMPARE(bench.seeksDuring([&] { QTest::mousePress(slider, Qt::LeftButton, {}, target); }),
                 0);
        QCOMPARE(
            bench.seeksDuring([&] { QTest::mouseRelease(slider, Qt::LeftButton, {}, target); }), 1);
        // Half a second of tolerance for whole pixels: on a ten-second clip, 5.5 to 6.5 s is
        // accepted.
        QVERIFY(qAbs(bench.store.elapsed() - 0.6 * bench.store.duration()) < 0.5);
    }

    // Keys that move the slider make one seek per press; ticks never do.
    void keyboardStepSeeksOnce()
    {
        Bench bench;
        QVERIFY(bench.playLongClip(0.5));
        QSlider* slider = bench.position();
        slider->setFocus();
        const double before = bench.store.elapsed();
        // End and Home have no press and release of the mouse to wait for, so the key press itself
        // has to make the seek.
        QCOMPARE(bench.seeksDuring([&] { QTest::keyClick(slider, Qt::Key_End); }), 1);
        QCOMPARE(bench.store.elapsed(), bench.store.duration());
        QVERIFY(bench.store.elapsed() > before);

        QCOMPARE(bench.seeksDuring([&] { QTest::keyClick(slider, Qt::Key_Home); }), 1);
        QCOMPARE(bench.store.elapsed(), 0.0);
    }

    // The window's single-key commands win over the sliders' own use of those keys.
    void menuKeysReachTheMenu_data()
    {
        QTest::addColumn<QString>("slider");
        QTest::addColumn<int>("key");
        for (const char* slider : {"positionSlider", "volumeSlider"}) {
            // Two sliders by four keys give eight rows, each named after its slider and key.
            QTest::addRow("%s space", slider) << slider << int(Qt::Key_Space);
            QTest::addRow("%s left", slider) << slider << int(Qt::Key_Left);
            QTest::addRow("%s right", slider) << slider << int(Qt::Key_Right);
            QTest::addRow("%s m", slider) << slider << int(Qt::Key_M);
        }
    }
    void menuKeysReachTheMenu()
    {
        QFETCH(QString, slider);
        QFETCH(int, key);
        Bench bench;
        // The skip commands are disabled until there is something to seek, so the clip must be
        // playing before their keys are tried.
        QVERIFY(bench.playLongClip(0.2));
        QAction* command = commandWithKey(bench, key);
        QVERIFY(command);
        QSignalSpy triggered(command, &QAction::triggered);

        QSlider* widget = bench.child<QSlider>(slider.toLatin1().constData());
        QVERIFY(bench.giveFocus(widget));
        const int value = widget->value();
        const double volume = bench.store.volume();
        // Sent to the native window, the key is offered to the shortcuts first and gets to the
        // focused slider just when none of them takes it.
        QTest::keyClick(bench.window.windowHandle(), Qt::Key(key));
        QCOMPARE(triggered.size(), 1);
        // The position slider moves with playback and skips anyway, so an unchanged value can be
        // asked of the volume slider alone.
        if (slider == QLatin1String("volumeSlider")) {
            QCOMPARE(widget->value(), value);
            QCOMPARE(bench.store.volume(), volume);
        }
    }

    // Nothing to seek: the skips are disabled, and their keys do nothing at all, also not to
    // the focused slider.
    void disabledCommandLeavesTheKeyUnused_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("left") << int(Qt::Key_Left);
        QTest::newRow("right") << int(Qt::Key_Right);
    }
    void disabledCommandLeavesTheKeyUnused()
    {
        QFETCH(int, key);
        Bench bench;
        QAction* command = commandWithKey(bench, key);
        QVERIFY(command && !command->isEnabled());
        // The position slider is disabled with nothing loaded, so the volume slider takes the
        // focus; by itself a QSlider would move one step on these keys.
        QSlider* widget = bench.volume();
        QVERIFY(bench.giveFocus(widget));
        const int value = widget->value();
        const double volume = bench.store.volume();
        QTest::keyClick(bench.window.windowHandle(), Qt::Key(key));
        QCOMPARE(widget->value(), value);
        QCOMPARE(bench.store.volume(), volume);
    }

    // The time labels hold an hour-long time in their font, also a larger system font than
    // the one they started with.
    void timeLabelsFitTheirFont_data()
    {
        QTest::addColumn<double>("factor");
        QTest::addColumn<bool>("changeLater");
        QTest::newRow("usual font") << 1.0 << false;
        QTest::newRow("larger font at start") << 2.0 << false;
        QTest::newRow("font grows while shown") << 2.0 << true;
    }
    void timeLabelsFitTheirFont()
    {
        QFETCH(double, factor);
        QFETCH(bool, changeLater);
        const QFont original = QApplication::font();
        // The font belongs to the whole application, and a failed check leaves the function early;
        // the guard puts the font back either way, so later tests start with the usual one.
        const auto restore = qScopeGuard([&] { QApplication::setFont(original); });
        QFont font = original;
        font.setPointSizeF(original.pointSizeF() * factor);
        // Set before the bench is built, the font is there when the labels first work out their
        // width; set after it, they have to react to the change.
        if (!changeLater)
            QApplication::setFont(font);
        Bench bench;
        if (changeLater)
            QApplication::setFont(font);
        for (const char* name : {"elapsedLabel", "durationLabel"}) {
            auto* label = bench.child<QLabel>(name);
            // The labels use 0.85 of the application's size: a 10 pt font doubled to 20 gives 17
            // pt. The comparison is retried because a later change may reach the labels through
            // the event loop.
            QTRY_COMPARE(label->font().pointSizeF(), font.pointSizeF() * 0.85);
            const QFontMetrics metrics(label->font());
            // These read 1:02:03 and 10:00:00, so both one and two digits of hours have to fit.
            for (double seconds : {3723.0, 36000.0}) {
                QVERIFY2(metrics.horizontalAdvance(timeText(seconds)) <=
                             label->contentsRect().width(),
                         qPrintable(QStringLiteral("%1 in %2").arg(timeText(seconds), name)));
            }
            // A lower limit in pixels that holds for small fonts as well.
            QVERIFY(label->width() >= 60);
        }
    }

    // The speed shows beside the total time while it is not 1×, in the times' caption font;
    // the slider keeps its length from one speed to the next, and the caption holds them all.
    void speedCaption()
    {
        Bench bench;
        QVERIFY(bench.playLongClip());
        auto* caption = bench.child<QLabel>("rateLabel");
        QVERIFY(!caption->isVisible());
        QCOMPARE(caption->font(), bench.child<QLabel>("durationLabel")->font());
        // Below zero means that no width has been taken yet; the first speed in the loop sets the
        // one that the others must match.
        int sliderWidth = -1;
        const QFontMetrics metrics(caption->font());
        // 1.33 comes last because the caption's text is checked against it after the loop.
        for (double rate : {0.25, 0.5, 0.75, 1.25, 1.5, 1.75, 2.0, 3.0, 4.0, 1.33}) {
            bench.store.setRate(rate);
            QVERIFY(caption->isVisible());
            QVERIFY2(metrics.horizontalAdvance(caption->text()) <= caption->contentsRect().width(),
                     qPrintable(caption->text()));
            QTRY_VERIFY(bench.position()->width() > 0);
            // Lets a pending layout take place, so the width read below belongs to the current
            // speed.
            QApplication::processEvents();
            if (sliderWidth < 0)
                sliderWidth = bench.position()->width();
            QCOMPARE(bench.position()->width(), sliderWidth);
        }
        QCOMPARE(caption->text(), QStringLiteral("1,33×"));
        bench.store.setRate(1);
        QVERIFY(!caption->isVisible());
    }

    void fullScreenButtonTogglesTheWindow()
    {
        Bench bench;
        QVERIFY(QTest::qWaitForWindowActive(&bench.window));
        const QRect normal = bench.window.geometry();
        auto* button = bench.child<QAbstractButton>("fullScreenButton");
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(bench.window.isFullScreen(), timeout);
        // The window system may resize the window after the full-screen state is already reported,
        // so the size gets a wait of its own.
        QTRY_COMPARE_WITH_TIMEOUT(bench.window.geometry().size(),
                                  bench.window.screen()->geometry().size(), timeout);
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!bench.window.isFullScreen(), timeout);
        // Compares the size alone; the window may come back at another place on the screen.
        QTRY_COMPARE_WITH_TIMEOUT(bench.window.geometry().size(), normal.size(), timeout);
    }
};

// Widgets need a full QApplication, which this macro creates before it runs the tests.
QTEST_MAIN(TransportViewTest)
#include "tst_transportview.moc"

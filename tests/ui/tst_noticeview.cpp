#include "core/playerstore.h"
#include "support/contentwindow.h"
#include "support/desktopinput.h"
#include "support/screentext.h"
#include "support/windowtesting.h"
#include "ui/commands.h"
#include "ui/noticeview.h"
#include "ui/videoarea.h"

#include <QAbstractButton>
#include <QAction>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTest>
#include <QWindow>

#include <memory>

// The notice over the picture, in the main window's content, against libVLC playing real files.
class NoticeViewTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void showsOverThePictureAndTheOverlay_data();
    void showsOverThePictureAndTheOverlay();
    void theNewestReplacesTheLast();
    void takesNoFocusNoKeysNoClicks();
    void longTextIsCutToTheArea();
    void theStoreAsksThroughASignal();
    void volumeAndMuteCommandsSayWhatTheyDid_data();
    void volumeAndMuteCommandsSayWhatTheyDid();

private:
    void playAndWait(const QString& name);
    QImage noticeOnScreen() const;
    QImage noticeTextOnScreen() const;
    QString readNotice(const QString& expected) const;

    std::unique_ptr<ContentWindow> main_;
    NoticeView* notice_ = nullptr;
    VideoArea* area_ = nullptr;
};

namespace {

constexpr int timeout = 20000;
const QColor capsule(44, 44, 48);

} // namespace

void NoticeViewTest::init()
{
    main_ = std::make_unique<ContentWindow>();
    QVERIFY(main_->show());
    area_ = main_->content->videoArea();
    notice_ = main_->content->notice();
    QVERIFY(notice_);
    main_->store.setVolume(0);
}

void NoticeViewTest::cleanup()
{
    main_.reset();
}

void NoticeViewTest::playAndWait(const QString& name)
{
    PlayerStore& store = main_->store;
    store.add({testMediaUrl(name)}, true);
    QTRY_VERIFY_WITH_TIMEOUT(store.isPlaying(), timeout);
    if (name.endsWith(QLatin1String(".mp4"))) {
        QTRY_VERIFY_WITH_TIMEOUT(store.hasVideo(), timeout);
        // libVLC's picture is on screen, not only announced.
        QTRY_VERIFY_WITH_TIMEOUT(colourfulShare(screenImage(area_)) > 0.25, timeout);
    }
}

QImage NoticeViewTest::noticeOnScreen() const
{
    return screenImage(notice_);
}

// What OCR reads on the capsule once it reads `expected` (a repaint may still be on its way),
// or after a bound of real time (each reading takes a while).
QString NoticeViewTest::readNotice(const QString& expected) const
{
    QDeadlineTimer deadline(timeout);
    QString read;
    do {
        const QImage shot = noticeTextOnScreen();
        read = readLine(shot);
        if (read == expected)
            break;
        keepImage(shot, QStringLiteral("notice-misread"));
        QTest::qWait(100);
    } while (!deadline.hasExpired());
    return read;
}

// The capsule's straight middle, where the text is: the picture shows around the round ends,
// and OCR would read it as letters.
QImage NoticeViewTest::noticeTextOnScreen() const
{
    const int end = notice_->height() / 2;
    return screenImage(notice_, notice_->rect().adjusted(end, 2, -end, -2));
}

void NoticeViewTest::showsOverThePictureAndTheOverlay_data()
{
    QTest::addColumn<QString>("media");
    QTest::addColumn<bool>("overlay");
    QTest::newRow("over a playing video") << QStringLiteral("minute.mp4") << false;
    QTest::newRow("over the idle overlay for audio") << QStringLiteral("minute.mp3") << true;
}

void NoticeViewTest::showsOverThePictureAndTheOverlay()
{
    QFETCH(QString, media);
    QFETCH(bool, overlay);
    playAndWait(media);
    QCOMPARE(area_->idleOverlay()->isVisible(), overlay);

    // Up while it is read, however slow the machine.
    notice_->setDisplayTime(std::chrono::minutes(5));
    const QString text = QStringLiteral("Volumen: 85\u00a0%");
    notice_->post(text);
    QVERIFY(notice_->isVisible());
    QCOMPARE(notice_->text(), text);
    // In the top right corner of the picture.
    QCOMPARE(notice_->geometry().right(), area_->width() - 1 - NoticeView::margin);
    QCOMPARE(notice_->geometry().top(), NoticeView::margin);

    // What the X server shows there is the capsule with its text, not the picture under it.
    QTRY_VERIFY_WITH_TIMEOUT(colourShare(noticeOnScreen(), capsule) > 0.5, timeout);
    keepScreenshot(QStringLiteral("notice-%1").arg(overlay ? "overlay" : "video"));
    QCOMPARE(readNotice(QStringLiteral("Volumen: 85 %")), QStringLiteral("Volumen: 85 %"));
    // Outside the capsule's round ends the picture shows through.
    QVERIFY(!nearColour(noticeOnScreen().pixelColor(0, 0), capsule));

    // And it goes by itself.
    notice_->setDisplayTime(NoticeView::displayTime);
    notice_->post(text);
    QTRY_VERIFY_WITH_TIMEOUT(!notice_->isVisible(), timeout);
    QTRY_VERIFY_WITH_TIMEOUT(colourShare(noticeOnScreen(), capsule) < 0.2, timeout);
}

void NoticeViewTest::theNewestReplacesTheLast()
{
    playAndWait(QStringLiteral("minute.mp4"));
    notice_->setDisplayTime(std::chrono::minutes(5));
    notice_->post(QStringLiteral("Uno"));
    QTRY_VERIFY_WITH_TIMEOUT(colourShare(noticeOnScreen(), capsule) > 0.5, timeout);
    notice_->post(QStringLiteral("Dos"));
    QCOMPARE(area_->findChildren<NoticeView*>().size(), 1);
    QCOMPARE(notice_->text(), QStringLiteral("Dos"));
    QCOMPARE(readNotice(QStringLiteral("Dos")), QStringLiteral("Dos"));

    // The newest shows its own full time, counted from when it came.
    notice_->setDisplayTime(NoticeView::displayTime);
    notice_->post(QStringLiteral("Uno"));
    // Most of the first notice's time goes by, then a second one comes.
    QTest::qWait(1000);
    QVERIFY(notice_->isVisible());
    QElapsedTimer sinceSecond;
    sinceSecond.start();
    notice_->post(QStringLiteral("Dos"));
    QTRY_VERIFY_WITH_TIMEOUT(!notice_->isVisible(), timeout);
    // Qt's coarse timers may fire up to 5 % early.
    QVERIFY2(sinceSecond.elapsed() >= 1400, qPrintable(QString::number(sinceSecond.elapsed())));
}

void NoticeViewTest::takesNoFocusNoKeysNoClicks()
{
    PlayerStore& store = main_->store;
    playAndWait(QStringLiteral("minute.mp4"));
    main_->window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&main_->window));
    auto* play = main_->window.findChild<QAbstractButton*>(QStringLiteral("playPauseButton"));
    play->setFocus();
    QTRY_VERIFY(play->hasFocus());

    // A notice that came and went first: showing again must not make it take input.
    notice_->post(QStringLiteral("Volumen: 80\u00a0%"));
    QTRY_VERIFY_WITH_TIMEOUT(!notice_->isVisible(), timeout);
    // Up while the clicks and keys below come, however slow the machine.
    notice_->setDisplayTime(std::chrono::minutes(5));
    notice_->post(QStringLiteral("Silenciado"));
    QTRY_VERIFY_WITH_TIMEOUT(colourShare(noticeOnScreen(), capsule) > 0.5, timeout);
    QVERIFY(notice_->windowHandle()->flags().testFlag(Qt::WindowTransparentForInput));
    QVERIFY(play->hasFocus());
    QCOMPARE(QApplication::activeWindow(), &main_->window);

    // A middle click on the capsule reaches the picture beneath it, which mutes.
    QVERIFY(!store.muted());
    QVERIFY(movePointer(notice_->mapToGlobal(notice_->rect().center())));
    QVERIFY(clickButton(2));
    QTRY_VERIFY_WITH_TIMEOUT(store.muted(), timeout);
    // The picture took the keyboard on the click, as it does on any click.
    QCOMPARE(QApplication::focusWidget(), area_->surface());
    // Keys still go to the window: the volume command runs.
    const double volume = store.volume();
    QVERIFY(pressKeys(QStringLiteral("ctrl+Up")));
    QTRY_COMPARE_WITH_TIMEOUT(store.volume(), volume + 5, timeout);
    QCOMPARE(QApplication::focusWidget(), area_->surface());
    QVERIFY(notice_->isVisible());
}

void NoticeViewTest::longTextIsCutToTheArea()
{
    playAndWait(QStringLiteral("minute.mp4"));
    const QString text = QStringLiteral("Pista de subtítulos: ") + QString(300, QLatin1Char('x'));
    notice_->post(text);
    QCOMPARE(notice_->text(), text);
    QVERIFY(notice_->geometry().left() >= NoticeView::margin);
    QCOMPARE(notice_->geometry().right(), area_->width() - 1 - NoticeView::margin);
}

void NoticeViewTest::theStoreAsksThroughASignal()
{
    playAndWait(QStringLiteral("minute.mp4"));
    emit main_->store.noticeRequested(QStringLiteral("Reanudando desde 1:40"));
    QVERIFY(notice_->isVisible());
    QCOMPARE(notice_->text(), QStringLiteral("Reanudando desde 1:40"));
    QTRY_VERIFY_WITH_TIMEOUT(colourShare(noticeOnScreen(), capsule) > 0.5, timeout);
}

void NoticeViewTest::volumeAndMuteCommandsSayWhatTheyDid_data()
{
    QTest::addColumn<double>("volume");
    QTest::addColumn<bool>("muted");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("notice");
    const auto volume = [](int percent) { return QStringLiteral("Volumen: %1\u00a0%").arg(percent); };
    QTest::newRow("up") << 80.0 << false << "volumeUpAction" << volume(85);
    QTest::newRow("down") << 80.0 << false << "volumeDownAction" << volume(75);
    QTest::newRow("up at the top") << 100.0 << false << "volumeUpAction" << volume(100);
    QTest::newRow("down at the bottom") << 2.0 << false << "volumeDownAction" << volume(0);
    QTest::newRow("the whole part") << 42.5 << false << "volumeUpAction" << volume(47);
    QTest::newRow("up while muted")
        << 80.0 << true << "volumeUpAction" << volume(85) + QStringLiteral(" (silenciado)");
    QTest::newRow("mute") << 80.0 << false << "muteAction" << QStringLiteral("Silenciado");
    QTest::newRow("unmute") << 80.0 << true << "muteAction" << QStringLiteral("Sonido activado");
}

void NoticeViewTest::volumeAndMuteCommandsSayWhatTheyDid()
{
    QFETCH(double, volume);
    QFETCH(bool, muted);
    QFETCH(QString, command);
    QFETCH(QString, notice);
    main_->store.setVolume(volume);
    main_->store.setMuted(muted);
    auto* action = main_->commands->findChild<QAction*>(command);
    QVERIFY(action);
    action->trigger();
    QVERIFY(notice_->isVisible());
    QCOMPARE(notice_->text(), notice);
}

QTEST_MAIN(NoticeViewTest)
#include "tst_noticeview.moc"

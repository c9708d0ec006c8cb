#include "app/quiveraapp.h"
#include "core/playerstore.h"
#include "support/testmedia.h"
#include "ui/commands.h"
#include "ui/speedcommands.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QScopeGuard>
#include <QSlider>
#include <QTest>

#include <memory>

// The speed rules in the real window against real libVLC: keys typed through the X server
// (xdotool) and the "Velocidad" menu clicked with the pointer; what the store and libVLC
// play at, what the transport shows beside the times, what the notice says.
namespace {

constexpr int timeout = 20000;

// The event loop runs while xdotool types, as it does while a user types: Qt reads a key's
// shortcut from the keyboard state when it handles the key, and a loop blocked until xdotool
// has also released AltGr would see "+" where the user typed AltGr and "+", that is "]".
bool xdotool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    return process.waitForStarted(timeout) &&
           QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, timeout) &&
           process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

class TestSpeedWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void keysAndMenu_data();
    void keysAndMenu();
    void spanishKeyboard();
    void theNextEntryStartsAtNormalSpeed();
    void nothingToSpeedUpWithoutAnEntry();

private:
    QWidget* focusOn(const QString& name);
    bool type(const QString& keys);
    bool chooseFromMenu(const QString& item);
    QLabel* rateLabel() const;

    std::unique_ptr<SettingsSandbox> settings_;
    std::unique_ptr<QuiveraApp> app_;
    QStringList notices_;
};

void TestSpeedWindow::initTestCase()
{
    settings_ = std::make_unique<SettingsSandbox>();
    app_ = std::make_unique<QuiveraApp>(QStringList{"quivera"});
    app_->start();
    QVERIFY(QTest::qWaitForWindowExposed(app_->mainWindow()));
    connect(&app_->store(), &PlayerStore::noticeRequested, this,
            [this](const QString& text) { notices_ << text; });
}

void TestSpeedWindow::cleanupTestCase()
{
    app_.reset();
}

void TestSpeedWindow::init()
{
    // Every case starts with the first of two clips playing, so at 1×: the speeds the last
    // case left them at are forgotten first (each file keeps its own).
    PlayerStore& store = app_->store();
    store.clear();
    store.clearHistory();
    store.add({testMediaUrl("seek.mp4"), testMediaUrl("video.mp4")}, true);
    QTRY_VERIFY_WITH_TIMEOUT(store.isPlaying() && store.isSeekable(), timeout);
    QCOMPARE(store.rate(), 1.0);
    notices_.clear();
}

QLabel* TestSpeedWindow::rateLabel() const
{
    return app_->mainWindow()->findChild<QLabel*>(QStringLiteral("rateLabel"));
}

QWidget* TestSpeedWindow::focusOn(const QString& name)
{
    QMainWindow* main = app_->mainWindow();
    QWidget* target = nullptr;
    if (name == "video")
        target = main->findChild<QWidget*>("videoSurface");
    else if (name == "position slider")
        target = main->findChild<QWidget*>("positionSlider");
    else if (name == "volume slider")
        target = main->findChild<QWidget*>("volumeSlider");
    else if (name == "playlist")
        target = main->findChild<QWidget*>("playlistView")->findChild<QAbstractItemView*>();
    if (!target || !xdotool({"windowactivate", "--sync", QString::number(main->winId())}) ||
        !QTest::qWaitForWindowActive(main))
        return nullptr;
    target->setFocus(Qt::OtherFocusReason);
    return QTest::qWaitFor([&] { return QApplication::focusWidget() == target; }) ? target
                                                                                  : nullptr;
}

// Keys as the X server delivers them to the focused window, by their X names. A modifier is
// held a moment around its key, as fingers do ("ISO_Level3_Shift+plus": AltGr, then "+").
bool TestSpeedWindow::type(const QString& keys)
{
    QStringList arguments;
    for (const QString& key : keys.split(' ', Qt::SkipEmptyParts)) {
        QStringList chord = key.split('+');
        const QString last = chord.takeLast();
        for (const QString& modifier : chord)
            arguments << "keydown" << modifier << "sleep" << "0.05";
        arguments << "key" << last << "sleep" << "0.05";
        for (const QString& modifier : chord)
            arguments << "keyup" << modifier << "sleep" << "0.05";
    }
    return arguments.isEmpty() || xdotool(arguments);
}

// Opens "Velocidad" from the menu bar and clicks `item`, with the pointer.
bool TestSpeedWindow::chooseFromMenu(const QString& item)
{
    QMenuBar* bar = app_->mainWindow()->menuBar();
    QAction* title = nullptr;
    for (QAction* action : bar->actions()) {
        if (action->text() == QStringLiteral("V&elocidad"))
            title = action;
    }
    if (!title)
        return false;
    const auto click = [](QPoint global) {
        return xdotool({"mousemove", "--sync", QString::number(global.x()),
                        QString::number(global.y()), "click", "1"});
    };
    if (!click(bar->mapToGlobal(bar->actionGeometry(title).center())))
        return false;
    QMenu* menu = title->menu();
    if (!QTest::qWaitFor([&] { return menu->isVisible(); }, timeout))
        return false;
    QTest::qWait(0);
    for (QAction* action : menu->actions()) {
        if (action->text() == item)
            return click(menu->mapToGlobal(menu->actionGeometry(action).center())) &&
                   QTest::qWaitFor([&] { return !menu->isVisible(); }, timeout);
    }
    return false;
}

void TestSpeedWindow::keysAndMenu_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("keys");  // typed first
    QTest::addColumn<QString>("menu");  // then chosen from "Velocidad", if any
    QTest::addColumn<double>("rate");
    QTest::addColumn<QString>("shown"); // beside the times; empty: nothing shown
    QTest::addColumn<QString>("notice"); // the last one

    QTest::newRow("] speeds up") << "video" << "bracketright" << "" << 1.25 << "1,25×"
                                 << "Velocidad: 1,25×";
    QTest::newRow("] three times") << "video" << "bracketright bracketright bracketright" << ""
                                   << 1.75 << "1,75×" << "Velocidad: 1,75×";
    QTest::newRow("[ slows down") << "video" << "bracketleft" << "" << 0.75 << "0,75×"
                                  << "Velocidad: 0,75×";
    QTest::newRow("= goes back to 1×") << "video" << "bracketright bracketright equal" << ""
                                       << 1.0 << "" << "Velocidad: 1×";
    QTest::newRow("] past 4×")
        << "video"
        << "bracketright bracketright bracketright bracketright bracketright bracketright "
           "bracketright"
        << "" << 4.0 << "4×" << "Velocidad máxima: 4×";
    QTest::newRow("[ past 0,25×") << "video" << "bracketleft bracketleft bracketleft bracketleft"
                                  << "" << 0.25 << "0,25×" << "Velocidad mínima: 0,25×";
    // Widgets with a use of their own for typed keys still leave these to the commands.
    QTest::newRow("] on the playlist") << "playlist" << "bracketright" << "" << 1.25 << "1,25×"
                                       << "Velocidad: 1,25×";
    QTest::newRow("[ on the position slider") << "position slider" << "bracketleft" << ""
                                              << 0.75 << "0,75×" << "Velocidad: 0,75×";
    QTest::newRow("= on the volume slider") << "volume slider" << "bracketleft equal" << ""
                                            << 1.0 << "" << "Velocidad: 1×";
    QTest::newRow("menu: a speed") << "video" << "" << "1,5×" << 1.5 << "1,5×"
                                   << "Velocidad: 1,5×";
    QTest::newRow("menu: faster") << "video" << "" << "Más rápida" << 1.25 << "1,25×"
                                  << "Velocidad: 1,25×";
    QTest::newRow("menu: normal after a key") << "video" << "bracketleft" << "Velocidad normal"
                                              << 1.0 << "" << "Velocidad: 1×";
}

void TestSpeedWindow::keysAndMenu()
{
    QFETCH(QString, focus);
    QFETCH(QString, keys);
    QFETCH(QString, menu);
    QFETCH(double, rate);
    QFETCH(QString, shown);
    QFETCH(QString, notice);
    PlayerStore& store = app_->store();

    QVERIFY2(focusOn(focus), qPrintable("no keyboard for " + focus));
    QVERIFY(type(keys));
    if (!menu.isEmpty())
        QVERIFY2(chooseFromMenu(menu), qPrintable("no menu item " + menu));

    QTRY_VERIFY_WITH_TIMEOUT(!notices_.isEmpty() && notices_.last() == notice, timeout);
    QCOMPARE(store.rate(), rate);
    // libVLC's own reading, once the engine has caught up.
    QTRY_COMPARE_WITH_TIMEOUT(store.enginePlayer().rate(), rate, timeout);
    QLabel* label = rateLabel();
    QVERIFY(label);
    QCOMPARE(label->isVisible(), !shown.isEmpty());
    if (!shown.isEmpty())
        QCOMPARE(label->text(), shown);
    // The menu marks the speed when it is one of its steps.
    const QList<QAction*>& steps = app_->commands()->speed()->steps();
    QStringList checked;
    for (QAction* step : steps) {
        if (step->isChecked())
            checked << step->text();
    }
    QCOMPARE(checked, QStringList{shown.isEmpty() ? QStringLiteral("1×") : shown});
    // The key went to the command, not to the focused widget: playback goes on.
    QVERIFY(store.isPlaying());
}

// On a Spanish keyboard "[" and "]" are AltGr with the keys beside "P", "=" is Shift+0: Qt must
// still match the characters to the shortcuts.
void TestSpeedWindow::spanishKeyboard()
{
    PlayerStore& store = app_->store();
    QVERIFY(QProcess::execute(QStringLiteral("setxkbmap"), {QStringLiteral("es")}) == 0);
    const auto restore = qScopeGuard(
        [] { QProcess::execute(QStringLiteral("setxkbmap"), {QStringLiteral("us")}); });
    QVERIFY(focusOn("video"));
    QVERIFY(type("ISO_Level3_Shift+plus ISO_Level3_Shift+plus"));
    QTRY_COMPARE_WITH_TIMEOUT(store.rate(), 1.5, timeout);
    QVERIFY(type("ISO_Level3_Shift+dead_grave"));
    QTRY_COMPARE_WITH_TIMEOUT(store.rate(), 1.25, timeout);
    QVERIFY(type("shift+0"));
    QTRY_COMPARE_WITH_TIMEOUT(store.rate(), 1.0, timeout);
    QCOMPARE(notices_, (QStringList{"Velocidad: 1,25×", "Velocidad: 1,5×", "Velocidad: 1,25×",
                                    "Velocidad: 1×"}));
}

void TestSpeedWindow::theNextEntryStartsAtNormalSpeed()
{
    PlayerStore& store = app_->store();
    QVERIFY(focusOn("video"));
    QVERIFY(type("bracketright bracketright"));
    QTRY_COMPARE_WITH_TIMEOUT(store.rate(), 1.5, timeout);
    QVERIFY(rateLabel()->isVisible());
    QVERIFY(type("ctrl+Right"));
    QTRY_COMPARE_WITH_TIMEOUT(store.playlist().currentID, store.playlist().items.at(1).id,
                              timeout);
    QCOMPARE(store.rate(), 1.0);
    QCOMPARE(notices_.last(), QStringLiteral("Velocidad: 1×"));
    QVERIFY(!rateLabel()->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(store.isPlaying(), timeout);
    QTRY_COMPARE_WITH_TIMEOUT(store.enginePlayer().rate(), 1.0, timeout);
}

void TestSpeedWindow::nothingToSpeedUpWithoutAnEntry()
{
    PlayerStore& store = app_->store();
    store.clear();
    QVERIFY(focusOn("video"));
    // Mute after them: once it has come, so have the keys before it.
    const bool muted = store.muted();
    QVERIFY(type("bracketright equal bracketleft m"));
    QTRY_COMPARE_WITH_TIMEOUT(store.muted(), !muted, timeout);
    store.setMuted(muted);
    QVERIFY(notices_.isEmpty());
    QCOMPARE(store.rate(), 1.0);
    QVERIFY(!rateLabel()->isVisible());
    for (QAction* step : app_->commands()->speed()->steps())
        QVERIFY(!step->isEnabled());
}

QTEST_MAIN(TestSpeedWindow)
#include "tst_speedwindow.moc"

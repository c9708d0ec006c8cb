/*
 * Runs the whole application once and drives its menu commands by trigger and by simulated key
 * press, then reads the result back from the player store. The first step builds the app and the
 * tests share it, so playlist, volume and mute state carry over from one test to the next, and a
 * test that needs a known start sets it itself. Key tests first give the keyboard to a named
 * widget, because the point is that the key ends in the menu command wherever the focus is.
 * Playback and window changes arrive later through the event loop, so those checks wait with a
 * time limit.
 */
#include "app/quiveraapp.h"
#include "core/playerstore.h"
#include "support/openedurls.h"
#include "support/testmedia.h"
#include "ui/bundledfiles.h"
#include "ui/commands.h"

#include <QAbstractItemView>
#include <QAction>
#include <QDesktopServices>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

class TestMenus : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void menuBarHoldsTheCommands();
    void everyKeyRunsOneCommand();
    void labelsAndEnabledStatesFollowTheStore();
    void volumeSteps_data();
    void volumeSteps();
    void shortcutReachesTheStore_data();
    void shortcutReachesTheStore();
    void helpOpensTheBundledFile();
    void helpWithoutTheFileDoesNothing();
    void changedShortcutReachesMenuToolTipAndKey_data();
    void changedShortcutReachesMenuToolTipAndKey();

private:
    QWidget* focusTarget(const QString& name);
    QWidget* focusInMainWindow(const QString& name);
    void playFirstAndWait();

    // Declared before app_ and so destroyed after it: members go in reverse order, and the
    // application must not outlive its settings.
    std::unique_ptr<SettingsSandbox> settings_;
    std::unique_ptr<QuiveraApp> app_;
    // Taken from app_ in initTestCase and not deleted here; not to be used once cleanupTestCase
    // has reset app_.
    Commands* menus_ = nullptr;
    // Grows over the whole run, so a test compares it with a value read just before its key press,
    // not with a fixed number.
    int chooserCalls_ = 0;
};

void TestMenus::initTestCase()
{
    settings_ = std::make_unique<SettingsSandbox>();
    app_ = std::make_unique<QuiveraApp>(QStringList{"quivera"});
    app_->start();
    // The focus and key tests need a window that is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(app_->mainWindow()));
    menus_ = app_->commands();
    QVERIFY(menus_);
    // The chooser shows no panel: it counts the call and answers at once with an empty result, so
    // Ctrl+O in a test does not wait for a user.
    app_->store().setFileChooser([this](const OpenPanelRequest&, auto chosen) {
        ++chooserCalls_;
        chosen({});
    });
}

void TestMenus::cleanupTestCase()
{
    app_.reset();
}

void TestMenus::playFirstAndWait()
{
    PlayerStore& store = app_->store();
    // The playlist must hold at least one entry, since first() may not be called on an empty list.
    store.play(store.playlist().items.first().id);
    // Playing alone is not enough: the seek tests also need a seekable media with a known length,
    // which the engine may report later.
    QTRY_VERIFY_WITH_TIMEOUT(store.isPlaying() && store.isSeekable() && store.duration() > 0,
                             20000);
}

void TestMenus::menuBarHoldsTheCommands()
{
    PlayerStore& store = app_->store();
    // The play and mute labels follow the store, so the expected "Reproducir" and "Silenciar" hold
    // only for a stopped, unmuted player.
    store.clear();
    store.setMuted(false);
    QStringList menus;
    for (QAction* title : app_->mainWindow()->menuBar()->actions()) {
        QStringList items;
        // Each menu becomes one string: its title, then its entries in order, with "-" for a
        // separator and the shortcut in brackets. The mute entry, for example, gives "Silenciar
        // [M]".
        for (QAction* item : title->menu()->actions()) {
            QString text = item->isSeparator() ? QStringLiteral("-") : item->text();
            if (!item->shortcut().isEmpty())
                text += " [" + item->shortcut().toString(QKeySequence::PortableText) + "]";
            items << text;
        }
        menus << title->text() + ": " + items.join(", ");
    }
    // The text "[[]" is the key [ inside the brackets added above, and "[]]" is the key ]. The
    // full screen key is read from the platform's own bindings, with F11 where it has none, so the
    // list holds on different desktops.
    const QStringList expected{
        // "Abrir reciente" (tests/app/tst_recentfiles) is the one addition.
        "&Archivo: Abrir archivos… [Ctrl+O], Abrir reciente, -, Salir [Ctrl+Q]",
        "&Reproducción: Reproducir [Space], Anterior [Ctrl+Left], Siguiente [Ctrl+Right], -, "
        "Retroceder 10 segundos [Left], Avanzar 10 segundos [Right], -, Silenciar [M], "
        "Subir volumen [Ctrl+Up], Bajar volumen [Ctrl+Down], Detener [Ctrl+.]",
        "V&elocidad: Más lenta [[], Más rápida []], Velocidad normal [=], -, 0,25×, 0,5×, 0,75×, "
        "1×, 1,25×, 1,5×, 1,75×, 2×, 3×, 4×",
        "A&udio: -, Siguiente pista de audio [B]",
        "&Subtítulos: Desactivados, -, Siguiente pista de subtítulos [V], "
        "Añadir archivo de subtítulos…, -, Retrasar subtítulos [H], Adelantar subtítulos [G], "
        "Restablecer sincronización [J]",
        "&Ventana: Minimizar [Ctrl+M], -, Pantalla completa [" +
            QKeySequence::keyBindings(QKeySequence::FullScreen)
                .value(0, QKeySequence(Qt::Key_F11))
                .toString(QKeySequence::PortableText) +
            "]",
        "A&yuda: Ayuda de Quivera, -, Acerca de Quivera",
    };
    QCOMPARE(menus, expected);
}

// A key given to two commands of the window runs neither (Qt calls it ambiguous): each
// shortcut of the window and its menus belongs to one command only.
void TestMenus::everyKeyRunsOneCommand()
{
    QMainWindow* main = app_->mainWindow();
    // Starts with the actions attached to the window itself and adds the direct entries of each
    // menu. An action may stand in both places and is then visited twice.
    QList<QAction*> actions = main->actions();
    for (QAction* title : main->menuBar()->actions())
        actions += title->menu()->actions();
    QHash<QKeySequence, QString> owners;
    QStringList clashes;
    for (QAction* action : actions) {
        for (const QKeySequence& key : action->shortcuts()) {
            // A key not seen yet gives an empty owner. Seeing the same action again is no clash,
            // because the object names match; two different names under one key are reported with
            // both names.
            const QString owner = owners.value(key);
            if (!owner.isEmpty() && owner != action->objectName())
                clashes << key.toString() + ": " + owner + ", " + action->objectName();
            owners.insert(key, action->objectName());
        }
    }
    QVERIFY2(clashes.isEmpty(), qPrintable(clashes.join("; ")));
    // The speed keys are among them.
    for (const char* key : {"[", "]", "="})
        QVERIFY(owners.contains(QKeySequence(QString::fromLatin1(key))));
}

void TestMenus::labelsAndEnabledStatesFollowTheStore()
{
    PlayerStore& store = app_->store();
    store.clear();
    store.setMuted(false);
    QCOMPARE(menus_->playPause()->text(), QStringLiteral("Reproducir"));
    QCOMPARE(menus_->mute()->text(), QStringLiteral("Silenciar"));
    QVERIFY(!menus_->next()->isEnabled());
    // Previous stays enabled even with an empty playlist, unlike next and the two skips.
    QVERIFY(menus_->previous()->isEnabled());
    QVERIFY(!menus_->skipBackward()->isEnabled());
    QVERIFY(!menus_->skipForward()->isEnabled());

    // No call to play follows: the second argument makes the store start the first new entry by
    // itself.
    store.add({testMediaUrl("seek.mp4"), testMediaUrl("audio.mp3")}, true);
    QTRY_COMPARE_WITH_TIMEOUT(menus_->playPause()->text(), QStringLiteral("Pausar"), 20000);
    // The label can change before the media is known to be seekable, so the skip command is waited
    // for separately. Next needs no wait, as the first of two entries is current.
    QTRY_VERIFY_WITH_TIMEOUT(menus_->skipForward()->isEnabled(), 20000);
    QVERIFY(menus_->skipBackward()->isEnabled());
    QVERIFY(menus_->next()->isEnabled());

    store.setMuted(true);
    QCOMPARE(menus_->mute()->text(), QStringLiteral("Activar sonido"));
    store.setMuted(false);
    QCOMPARE(menus_->mute()->text(), QStringLiteral("Silenciar"));

    // The last entry current: nothing comes next.
    store.play(store.playlist().items.last().id);
    QVERIFY(!menus_->next()->isEnabled());
    QVERIFY(menus_->previous()->isEnabled());

    store.togglePlay();
    QTRY_COMPARE_WITH_TIMEOUT(menus_->playPause()->text(), QStringLiteral("Reproducir"), 10000);
    store.stop();
}

void TestMenus::volumeSteps_data()
{
    // One step is 5 and the range is 0 to 100. From 97 a step up would give 102 and stops at 100;
    // from 3 a step down would give -2 and stops at 0.
    QTest::addColumn<bool>("up");
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("expected");
    QTest::newRow("up from 97 stops at 100") << true << 97.0 << 100.0;
    QTest::newRow("up at 100 stays") << true << 100.0 << 100.0;
    QTest::newRow("up from 50") << true << 50.0 << 55.0;
    QTest::newRow("down from 3 stops at 0") << false << 3.0 << 0.0;
    QTest::newRow("down at 0 stays") << false << 0.0 << 0.0;
    QTest::newRow("down from 50") << false << 50.0 << 45.0;
}

void TestMenus::volumeSteps()
{
    QFETCH(bool, up);
    QFETCH(double, from);
    QFETCH(double, expected);
    PlayerStore& store = app_->store();
    store.setVolume(from);
    // Created after setVolume, so it counts just what the command causes.
    QSignalSpy written(&store, &PlayerStore::volumeChanged);
    (up ? menus_->volumeUp() : menus_->volumeDown())->trigger();
    QCOMPARE(store.volume(), expected);
    // Exactly one signal is expected even at the ends of the range, where the value stays the
    // same.
    QCOMPARE(written.size(), 1);
}

// Turns the focus name of a data row into a widget of the main window. An unknown name or a widget
// that is not found gives nullptr, which focusInMainWindow reports as a failure.
QWidget* TestMenus::focusTarget(const QString& name)
{
    QMainWindow* main = app_->mainWindow();
    if (name == "toolbar button")
        return main->findChild<QWidget*>("togglePlaylistButton");
    if (name == "video area")
        return main->findChild<QWidget*>("videoSurface");
    const QList<QSlider*> sliders =
        main->findChild<QWidget*>("transportView")->findChildren<QSlider*>();
    if (name == "position slider" || name == "volume slider") {
        // The wider slider is the position; the volume slider is the short one.
        QSlider* widest = nullptr;
        QSlider* narrowest = nullptr;
        // The sliders are told apart by their current width, so the window must be laid out
        // already. One pass finds both ends; without sliders both stay null.
        for (QSlider* slider : sliders) {
            if (!widest || slider->width() > widest->width())
                widest = slider;
            if (!narrowest || slider->width() < narrowest->width())
                narrowest = slider;
        }
        return name == "position slider" ? widest : narrowest;
    }
    // The keyboard goes to the item view inside the playlist, since that is the widget with its
    // own use of the arrow keys and space.
    if (name == "playlist")
        return main->findChild<QWidget*>("playlistView")->findChild<QAbstractItemView*>();
    return nullptr;
}

// Activates the main window and gives the named widget the keyboard; nullptr when that fails.
QWidget* TestMenus::focusInMainWindow(const QString& name)
{
    QMainWindow* main = app_->mainWindow();
    main->activateWindow();
    QWidget* target = focusTarget(name);
    // Focus set in an inactive window takes effect only once the window is active, so activation
    // is waited for first.
    if (!QTest::qWaitForWindowActive(main) || !target)
        return nullptr;
    target->setFocus(Qt::OtherFocusReason);
    // A widget that cannot take the focus runs into the time limit here and gives nullptr, so no
    // key is sent to the wrong place unnoticed.
    return QTest::qWaitFor([&] { return QApplication::focusWidget() == target; }) ? target
                                                                                  : nullptr;
}

void TestMenus::shortcutReachesTheStore_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("command");

    const QStringList every{"space",       "left",      "right",     "m",
                            "ctrl+up",     "ctrl+down", "ctrl+left", "ctrl+right",
                            "ctrl+period", "ctrl+o",    "f11"};
    // Two focus places times 11 commands give 22 rows, and the loop below adds 3 places times 4
    // plain keys, 12 more. A row is named like "space @ video area".
    for (const QString& focus : {QStringLiteral("toolbar button"), QStringLiteral("video area")}) {
        for (const QString& command : every)
            QTest::newRow(qPrintable(command + " @ " + focus)) << focus << command;
    }
    // Widgets with their own use of the plain keys still lose them to the menu.
    for (const QString& focus : {QStringLiteral("position slider"), QStringLiteral("volume slider"),
                                 QStringLiteral("playlist")}) {
        for (const char* command : {"space", "left", "right", "m"})
            QTest::newRow(qPrintable(QString::fromLatin1(command) + " @ " + focus))
                << focus << QString(command);
    }
}

void TestMenus::shortcutReachesTheStore()
{
    QFETCH(QString, focus);
    QFETCH(QString, command);
    PlayerStore& store = app_->store();
    QMainWindow* main = app_->mainWindow();

    // Rows share one playlist, and one that already holds two entries is kept, whatever they are.
    // The "left" and "right" rows rely on the first entry being seekable and long enough.
    if (store.playlist().items.size() != 2) {
        store.clear();
        store.add({testMediaUrl("seek.mp4"), testMediaUrl("video.mp4")}, false);
    }
    playFirstAndWait();
    // Fixed start for the volume and mute rows: one step from 50 gives 55 or 45, and the first M
    // must mute.
    store.setVolume(50);
    store.setMuted(false);

    QWidget* target = focusInMainWindow(focus);
    QVERIFY2(target, qPrintable("no keyboard for " + focus));
    // Read before the key press for the comparison at the end. That comparison covers just the
    // volume slider, because the position slider moves with playback.
    const int sliderValue =
        qobject_cast<QSlider*>(target) ? qobject_cast<QSlider*>(target)->value() : 0;

    // Sends the key to whatever has the focus at that moment, as a real keyboard would, and not to
    // the target by name.
    const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    };
    const QUuid first = store.playlist().items.at(0).id;
    const QUuid second = store.playlist().items.at(1).id;

    if (command == "space") {
        press(Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(!store.isPlaying(), 10000);
    } else if (command == "left") {
        // Starting at 6, ten seconds back reaches the beginning. The wait for 5.5 matters: without
        // it the check for less than 4 could pass before the seek had arrived, even if the key did
        // nothing.
        store.seek(6);
        QTRY_VERIFY_WITH_TIMEOUT(store.elapsed() >= 5.5, 10000);
        press(Qt::Key_Left);
        QTRY_VERIFY_WITH_TIMEOUT(store.elapsed() < 4, 10000);
    } else if (command == "right") {
        press(Qt::Key_Right);
        // Ten seconds on from the start of a ten-second clip: its end, then the next entry.
        QTRY_VERIFY_WITH_TIMEOUT(store.elapsed() >= 8 || store.playlist().currentID != first,
                                 10000);
    } else if (command == "m") {
        press(Qt::Key_M);
        QVERIFY(store.muted());
        // The second press shows that the key toggles and leaves the sound on again.
        press(Qt::Key_M);
        QVERIFY(!store.muted());
    } else if (command == "ctrl+up") {
        press(Qt::Key_Up, Qt::ControlModifier);
        QCOMPARE(store.volume(), 55.0);
    } else if (command == "ctrl+down") {
        press(Qt::Key_Down, Qt::ControlModifier);
        QCOMPARE(store.volume(), 45.0);
    } else if (command == "ctrl+left") {
        // The second entry is made current first, so that there is an entry before it to go back
        // to.
        store.play(second);
        press(Qt::Key_Left, Qt::ControlModifier);
        QCOMPARE(store.playlist().currentID, first);
    } else if (command == "ctrl+right") {
        press(Qt::Key_Right, Qt::ControlModifier);
        QCOMPARE(store.playlist().currentID, second);
    } else if (command == "ctrl+period") {
        press(Qt::Key_Period, Qt::ControlModifier);
        QVERIFY(!store.isPlaying());
        // Checked in the engine too, so that a store that merely says it stopped does not pass.
        QVERIFY(!store.enginePlayer().isPlaying());
    } else if (command == "ctrl+o") {
        const int before = chooserCalls_;
        press(Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(chooserCalls_, before + 1);
    } else if (command == "f11") {
        // Kept to check that leaving full screen brings back the same place and size, which the
        // following rows start from.
        const QRect normal = main->geometry();
        press(Qt::Key_F11);
        QTRY_VERIFY_WITH_TIMEOUT(main->windowHandle()->windowStates() & Qt::WindowFullScreen,
                                 10000);
        // The window state can change before the new size arrives, so the size is waited for as
        // well.
        QTRY_COMPARE_WITH_TIMEOUT(main->frameGeometry().size(), main->screen()->geometry().size(),
                                  10000);
        // The focus can be missing for a moment while the window changes, and keyClick needs a
        // widget to send to.
        QTRY_COMPARE(QApplication::focusWidget() != nullptr, true);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F11);
        QTRY_VERIFY_WITH_TIMEOUT(!(main->windowHandle()->windowStates() & Qt::WindowFullScreen),
                                 10000);
        QTRY_COMPARE_WITH_TIMEOUT(main->geometry(), normal, 10000);
    } else {
        // A command added to the data without a branch here fails instead of passing untested.
        QFAIL("unknown command");
    }
    // The focused slider kept its own value: the key went to the menu, not to it.
    if (auto* slider = qobject_cast<QSlider*>(target); slider && focus == "volume slider")
        QCOMPARE(slider->value(), sliderValue);
}

void TestMenus::helpOpensTheBundledFile()
{
    OpenedUrls opened;
    // Sends file URLs to the local object instead of the desktop. The handler is removed before
    // the checks, because a failed check returns at once and would leave it pointing to a
    // destroyed object.
    QDesktopServices::setUrlHandler("file", &opened, "open");
    menus_->help()->trigger();
    QDesktopServices::unsetUrlHandler("file");
    QCOMPARE(opened.urls.size(), 1);
    QVERIFY(opened.urls.first().path().endsWith("/share/quivera/Ayuda.txt"));
    QVERIFY(QFile::exists(opened.urls.first().toLocalFile()));
}

void TestMenus::helpWithoutTheFileDoesNothing()
{
    QTemporaryDir empty;
    // Points the lookup of bundled files at an empty folder. Both this and the URL handler are
    // undone before the check, so that a failure does not carry over to later tests.
    setBundledDataDirectory(empty.path());
    OpenedUrls opened;
    QDesktopServices::setUrlHandler("file", &opened, "open");
    menus_->help()->trigger();
    QDesktopServices::unsetUrlHandler("file");
    setBundledDataDirectory({});
    QVERIFY(opened.urls.isEmpty());
}

// A shortcut is written once, in the command: the menu item, the tooltip of the button that
// runs the command and the key itself all follow a change.
void TestMenus::changedShortcutReachesMenuToolTipAndKey_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QKeySequence>("changed");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<QString>("focus");
    // The tooltip is the button's own label with the new key in parentheses. The label need not be
    // the menu text: the "open" row expects "Añadir archivos" although the menu says "Abrir
    // archivos…".
    QTest::newRow("mute") << "muteAction" << QKeySequence(Qt::Key_K) << "muteButton"
                          << "Silenciar (K)"
                          << "volume slider";
    QTest::newRow("previous") << "previousAction" << QKeySequence(Qt::ALT | Qt::Key_Left)
                              << "previousButton"
                              << "Anterior (Alt+←)"
                              << "playlist";
    QTest::newRow("open") << "openFilesAction" << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O)
                          << "addButton"
                          << "Añadir archivos (Ctrl+Shift+O)"
                          << "toolbar button";
}

void TestMenus::changedShortcutReachesMenuToolTipAndKey()
{
    QFETCH(QString, command);
    QFETCH(QKeySequence, changed);
    QFETCH(QString, button);
    QFETCH(QString, toolTip);
    QFETCH(QString, focus);
    QMainWindow* main = app_->mainWindow();
    PlayerStore& store = app_->store();
    if (store.playlist().items.isEmpty())
        store.add({testMediaUrl("audio.wav"), testMediaUrl("audio.flac")}, false);

    auto* action = menus_->findChild<QAction*>(command);
    QVERIFY(action);
    // The whole list is kept, since setShortcut replaces all shortcuts of the action with one. The
    // guard below puts the list back even when a check fails and returns early, so the other tests
    // find the usual keys.
    const QList<QKeySequence> original = action->shortcuts();
    action->setShortcut(changed);
    const auto restore = qScopeGuard([&] { action->setShortcuts(original); });

    // The menu shows the command itself, so its new shortcut.
    QMenu* menu = nullptr;
    for (QAction* title : main->menuBar()->actions()) {
        // Compares pointers: the menu must hold this very action, not a copy with the same text.
        if (title->menu()->actions().contains(action))
            menu = title->menu();
    }
    QVERIFY(menu);
    QCOMPARE(action->shortcut(), changed);

    auto* shown = main->findChild<QAbstractButton*>(button);
    QVERIFY(shown);
    // Read without waiting, so the tooltip must already have followed when setShortcut returns.
    QCOMPARE(shown->toolTip(), toolTip);

    QVERIFY2(focusInMainWindow(focus), qPrintable("no keyboard for " + focus));
    QSignalSpy triggered(action, &QAction::triggered);
    // Takes the first key of the sequence, so the rows must use shortcuts of a single key press.
    const QKeyCombination key = changed[0];
    QTest::keyClick(QApplication::focusWidget(), key.key(), key.keyboardModifiers());
    // Exactly one run is expected; a key shared with another command would be ambiguous and give
    // none.
    QCOMPARE(triggered.size(), 1);
    // The old key no longer runs it.
    const QKeyCombination old = original.first()[0];
    // The count must still be 1 after this press.
    QTest::keyClick(QApplication::focusWidget(), old.key(), old.keyboardModifiers());
    QCOMPARE(triggered.size(), 1);
    store.stop();
    // The "mute" row has really muted the store, so the sound is turned on again.
    store.setMuted(false);
}

QTEST_MAIN(TestMenus)
#include "tst_menus.moc"

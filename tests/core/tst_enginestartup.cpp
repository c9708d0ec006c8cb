#include "core/playerstore.h"
#include "support/testmedia.h"
#include "ui/commands.h"
#include "ui/contentview.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QTest>

// libVLC started from a copy of its libraries that has no modules beside it (CTest runs this
// program with LD_LIBRARY_PATH pointing there): the engine cannot start, and the user must be
// told so instead of watching "Abriendo…" forever.
class EngineStartupTest : public QObject {
    Q_OBJECT
private slots:
    void anEngineWithoutModulesIsAnErrorTheUserSees()
    {
        SettingsSandbox settings;
        PlayerStore store(false);
        QVERIFY(!store.enginePlayer().isValid());

        QMainWindow window;
        auto* content = new ContentView(store, *new Commands(store, window), &window);
        window.setCentralWidget(content);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        store.add({testMediaUrl(QStringLiteral("video.mp4"))}, true);
        QCOMPARE(store.status(), QStringLiteral("No se pudo reproducir"));
        QVERIFY(!store.isLoading() && !store.isPlaying());
        QVERIFY(store.error());
        const QString message = *store.error();
        QVERIFY2(message.contains(QStringLiteral("libVLC")) &&
                     message.contains(QStringLiteral("módulos")) &&
                     message.contains(QStringLiteral(QUIVERA_MODULELESS_LIBVLC_DIR)),
                 qPrintable(message));

        QTRY_VERIFY(content->errorAlert() && content->errorAlert()->isVisible());
        QCOMPARE(content->errorAlert()->informativeText(), message);

        // Later ticks and commands change nothing and never crash.
        store.togglePlay();
        store.seek(2);
        store.setVolume(40);
        QTest::qWait(500);
        QCOMPARE(store.status(), QStringLiteral("No se pudo reproducir"));
        store.shutDown();
    }
};

QTEST_MAIN(EngineStartupTest)
#include "tst_enginestartup.moc"

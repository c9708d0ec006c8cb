#include "core/playerstore.h"
#include "diagnostics/diagnosticslaunch.h"
#include "support/testmedia.h"

#include <QTemporaryDir>
#include <QTest>

// Which calls start a task, and that at most one ever starts. The tasks themselves are checked
// end to end against the real program (tst_selftest, tst_verifyopen).
class TestDiagnosticsLaunch : public QObject {
    Q_OBJECT

private:
    SettingsSandbox settings_;
    QTemporaryDir dir_;

    QStringList verifyOpenArgs() const
    {
        return {QStringLiteral("quivera"), QStringLiteral("--verify-open"),
                dir_.filePath(QStringLiteral("result.json"))};
    }

private slots:
    void nothingStartsWithoutAStore()
    {
        bool started = false;
        QVERIFY(!startDiagnosticsIfRequested(verifyOpenArgs(), nullptr, started));
        QVERIFY(!started);
    }

    void incompleteOptionsStartNothing_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no options") << QStringList{"quivera", "clip.mp4"};
        QTest::newRow("self-test with one value") << QStringList{"quivera", "--self-test", "s"};
        QTest::newRow("verify-open without value") << QStringList{"quivera", "--verify-open"};
    }

    void incompleteOptionsStartNothing()
    {
        QFETCH(QStringList, arguments);
        PlayerStore store(false);
        bool started = false;
        QVERIFY(!startDiagnosticsIfRequested(arguments, &store, started));
        QVERIFY(!started);
    }

    void atMostOneTaskStarts()
    {
        auto store = std::make_unique<PlayerStore>(false);
        bool started = false;
        QVERIFY(startDiagnosticsIfRequested(verifyOpenArgs(), store.get(), started));
        QVERIFY(started);
        const QStringList selfTest{"quivera", "--self-test", dir_.path(), dir_.filePath("r.json")};
        QVERIFY(!startDiagnosticsIfRequested(selfTest, store.get(), started));
        QVERIFY(!startDiagnosticsIfRequested(verifyOpenArgs(), store.get(), started));
        QVERIFY(started);

        // The task begins on a later turn of the event loop; a store gone by then runs nothing.
        store.reset();
        QCoreApplication::processEvents();
        QTest::qWait(200);
        QVERIFY(!QFileInfo::exists(dir_.filePath(QStringLiteral("result.json"))));
    }
};

QTEST_MAIN(TestDiagnosticsLaunch)
#include "tst_diagnosticslaunch.moc"

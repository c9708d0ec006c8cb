/*
 * Sends real signals to the test's own process and checks that QuitSignals turns them into a
 * callback on the main thread, leaves an ignored signal alone and restores the earlier handler
 * when destroyed. Signal handlers belong to the whole process, so each test sets a known one
 * first, keeps QuitSignals in an inner block and puts the old one back afterwards.
 */
#include "app/quitsignals.h"

#include <QTest>
#include <QThread>

#include <thread>

#include <signal.h>

namespace {

using Handler = void (*)(int);

Handler disposition(int signal)
{
    // With a null new action, sigaction just reports the current one.
    struct sigaction current {};
    ::sigaction(signal, nullptr, &current);
    return current.sa_handler;
}

} // namespace

class TestQuitSignals : public QObject {
    Q_OBJECT
private slots:
    void signalQuitsOnTheMainThread_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
    }
    void signalQuitsOnTheMainThread()
    {
        QFETCH(int, signal);
        // The process may have been started with the signal ignored, and QuitSignals would then
        // not handle it.
        const Handler before = ::signal(signal, SIG_DFL);
        int quits = 0;
        QThread* quitThread = nullptr;
        {
            QuitSignals quitSignals([&] {
                ++quits;
                quitThread = QThread::currentThread();
            });
            QVERIFY(quitSignals.handled().contains(signal));
            // Sent from another thread, as the kernel may deliver it to any of the program's.
            std::thread sender([signal] { ::kill(::getpid(), signal); });
            sender.join();
            // The wait runs the event loop, through which the callback can reach this thread.
            QTRY_COMPARE(quits, 1);
            QCOMPARE(quitThread, QThread::currentThread());
            // The next one would end the program as if it had no handler.
            QVERIFY(disposition(signal) == SIG_DFL);
        }
        ::signal(signal, before);
    }

    void ignoredSignalsStayIgnored()
    {
        const Handler before = ::signal(SIGINT, SIG_IGN);
        {
            QuitSignals quitSignals([] {});
            QVERIFY(!quitSignals.handled().contains(SIGINT));
            QVERIFY(quitSignals.handled().contains(SIGTERM));
            QVERIFY(disposition(SIGINT) == SIG_IGN);
        }
        ::signal(SIGINT, before);
    }

    void previousHandlersComeBack()
    {
        // Without captures the lambda converts to a plain function pointer, which can be compared
        // later.
        const Handler mine = [](int) {};
        const Handler before = ::signal(SIGTERM, mine);
        {
            QuitSignals quitSignals([] {});
            QVERIFY(disposition(SIGTERM) != mine);
        }
        QVERIFY(disposition(SIGTERM) == mine);
        ::signal(SIGTERM, before);
    }
};

QTEST_GUILESS_MAIN(TestQuitSignals)
#include "tst_quitsignals.moc"

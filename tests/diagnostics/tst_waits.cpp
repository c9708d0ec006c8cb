#include "diagnostics/waits.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QThread>
#include <QTimer>

using PlaybackDiagnostics::until;
using PlaybackDiagnostics::wait;

namespace {

// The event-loop depth the condition runs at: a wait that spun its own loop would show deeper.
int loopLevel()
{
    return QThread::currentThread()->loopLevel();
}

} // namespace

class TestWaits : public QObject {
    Q_OBJECT

private slots:
    void alreadyTrueAnswersWithoutSuspending()
    {
        int evaluations = 0;
        auto task = until(8, [&] {
            ++evaluations;
            return true;
        });
        QVERIFY(task.isReady());
        QCOMPARE(QCoro::waitFor(task), true);
        QCOMPARE(evaluations, 1);
    }

    void nonPositiveTimeoutEvaluatesOnce_data()
    {
        QTest::addColumn<double>("timeout");
        QTest::addColumn<bool>("value");
        QTest::newRow("zero, false") << 0.0 << false;
        QTest::newRow("zero, true") << 0.0 << true;
        QTest::newRow("negative, false") << -1.0 << false;
    }

    void nonPositiveTimeoutEvaluatesOnce()
    {
        QFETCH(double, timeout);
        QFETCH(bool, value);
        int evaluations = 0;
        auto task = until(timeout, [&] {
            ++evaluations;
            return value;
        });
        QVERIFY(task.isReady());
        QCOMPARE(QCoro::waitFor(task), value);
        QCOMPARE(evaluations, 1);
    }

    void neverTrueAnswersFalseAfterTheTimeout()
    {
        int evaluations = 0;
        QElapsedTimer clock;
        clock.start();
        auto task = until(0.5, [&] {
            ++evaluations;
            return false;
        });
        // Suspended, not blocked: the caller gets control back before the timeout.
        QVERIFY(!task.isReady());
        QVERIFY(clock.elapsed() < 400);

        QCOMPARE(QCoro::waitFor(task), false);
        const qint64 ms = clock.elapsed();
        QVERIFY2(ms >= 480 && ms < 3000, qPrintable(QString::number(ms)));
        // Every 0.1 s (about 5 polls) plus one after the deadline; a busy machine polls less,
        // never more.
        QVERIFY2(evaluations >= 2 && evaluations <= 7, qPrintable(QString::number(evaluations)));
    }

    void trueJustAfterTheDeadlineCounts()
    {
        QElapsedTimer clock;
        clock.start();
        auto task = until(0.3, [&] { return clock.elapsed() >= 300; });
        QCOMPARE(QCoro::waitFor(task), true);
    }

    void eventsAreProcessedWhileWaiting()
    {
        // The script runs from the event loop, as the diagnostics do. An event delivered while
        // it waits must come from that same loop: a wait that ran a loop of its own would
        // deliver it one level deeper.
        QEventLoop loop;
        bool fired = false;
        int firedAtLevel = -1;
        bool answer = false;
        QElapsedTimer clock;
        auto script = [&]() -> QCoro::Task<> {
            QTimer::singleShot(150, [&] {
                fired = true;
                firedAtLevel = loopLevel();
            });
            const auto hasFired = [&] { return fired; };
            answer = co_await until(5, hasFired);
            loop.quit();
        };
        QTimer::singleShot(0, [&] {
            clock.start();
            script();
        });
        loop.exec();
        QVERIFY(answer);
        QVERIFY(clock.elapsed() < 2000);
        QCOMPARE(firedAtLevel, 1);
    }

    void waitSuspendsForTheDuration()
    {
        bool fired = false;
        QTimer::singleShot(100, [&] { fired = true; });
        QElapsedTimer clock;
        clock.start();
        auto task = wait(0.3);
        QVERIFY(!task.isReady());
        QVERIFY(clock.elapsed() < 250);
        QCoro::waitFor(task);
        const qint64 ms = clock.elapsed();
        QVERIFY2(ms >= 290 && ms < 2000, qPrintable(QString::number(ms)));
        QVERIFY(fired);
        QCOMPARE(QThread::currentThread(), QCoreApplication::instance()->thread());
    }

    void waitsChainInOneScript()
    {
        // A script of several steps, as the diagnostics write them, driven by one event loop.
        QStringList steps;
        const auto yes = [] { return true; };
        const auto no = [] { return false; };
        auto script = [&]() -> QCoro::Task<> {
            steps << QStringLiteral("start");
            co_await wait(0.05);
            steps << QStringLiteral("waited");
            const bool ok = co_await until(1, yes);
            steps << (ok ? QStringLiteral("until true") : QStringLiteral("until false"));
            const bool late = co_await until(0.05, no);
            steps << (late ? QStringLiteral("until true") : QStringLiteral("until false"));
        };
        QCoro::waitFor(script());
        QCOMPARE(steps, (QStringList{QStringLiteral("start"), QStringLiteral("waited"),
                                     QStringLiteral("until true"), QStringLiteral("until false")}));
    }
};

QTEST_GUILESS_MAIN(TestWaits)
#include "tst_waits.moc"

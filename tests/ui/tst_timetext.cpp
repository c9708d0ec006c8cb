/*
 * Checks timeText, which turns a number of seconds into clock text, in two data-driven tests. The
 * first pins exact texts: input that is not finite or is below zero gives 0:00, fractions are cut
 * off, and hours appear from 3600 seconds on. The second asks of huge values just a text that is
 * neither empty nor negative.
 */
#include "ui/timetext.h"

#include <QTest>

#include <cmath>
#include <limits>

class TimeTextTest : public QObject {
    Q_OBJECT
private slots:
    void formats_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        using limits = std::numeric_limits<double>;

        QTest::newRow("not a number") << limits::quiet_NaN() << "0:00";
        QTest::newRow("plus infinity") << limits::infinity() << "0:00";
        QTest::newRow("minus infinity") << -limits::infinity() << "0:00";
        QTest::newRow("minus half") << -0.5 << "0:00";
        QTest::newRow("minus an hour") << -3600.0 << "0:00";
        // -0.0 < 0 is false, so a check for negative values lets this one through; its text must
        // still have no minus.
        QTest::newRow("negative zero") << -0.0 << "0:00";
        QTest::newRow("smallest subnormal") << limits::denorm_min() << "0:00";
        QTest::newRow("under a second") << 0.999 << "0:00";
        QTest::newRow("zero") << 0.0 << "0:00";
        QTest::newRow("fraction dropped, not rounded") << 5.7 << "0:05";
        QTest::newRow("59.999") << 59.999 << "0:59";
        QTest::newRow("one minute") << 60.0 << "1:00";
        QTest::newRow("65") << 65.0 << "1:05";
        QTest::newRow("599") << 599.0 << "9:59";
        QTest::newRow("3599") << 3599.0 << "59:59";
        // Rounding before the format is chosen would make this 3600 and give 1:00:00.
        QTest::newRow("3599.999 stays under the hour") << 3599.999 << "59:59";
        QTest::newRow("one hour") << 3600.0 << "1:00:00";
        QTest::newRow("3661") << 3661.0 << "1:01:01";
        QTest::newRow("ten hours") << 36000.0 << "10:00:00";
        QTest::newRow("a day does not wrap") << 86400.0 << "24:00:00";
        // 90061 = 25 * 3600 + 60 + 1: the hours go on past 24.
        QTest::newRow("90061") << 90061.0 << "25:01:01";
    }
    void formats()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(timeText(seconds), text);
    }

    // Beyond the 64-bit seconds counter the text is ours to choose, but it must come back.
    void hugeValuesDoNotFail_data()
    {
        QTest::addColumn<double>("seconds");
        // The first double above the range of a signed 64-bit integer, where a plain conversion is
        // undefined in C++.
        QTest::newRow("2^63") << std::ldexp(1.0, 63);
        QTest::newRow("largest double") << std::numeric_limits<double>::max();
    }
    void hugeValuesDoNotFail()
    {
        QFETCH(double, seconds);
        const QString text = timeText(seconds);
        QVERIFY(!text.isEmpty());
        QVERIFY(!text.startsWith(QLatin1Char('-')));
    }
};

QTEST_GUILESS_MAIN(TimeTextTest)
#include "tst_timetext.moc"

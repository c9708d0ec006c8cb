// Where a file left part-way starts next time.

#include "core/resumerules.h"

#include <QTest>

// Each row pairs an input with its exact result, and the limits are probed one millisecond apart,
// so a `<` turned into `<=` makes a row fail.
class TestResumeRules : public QObject {
    Q_OBJECT
private slots:
    void startsWhereItWasLeftOnlyInTheMiddle_data()
    {
        QTest::addColumn<qint64>("positionMs");
        QTest::addColumn<qint64>("lengthMs");
        QTest::addColumn<qint64>("startMs"); // -1: from the beginning

        QTest::newRow("100 s of 3 minutes") << 100'000LL << 180'000LL << 100'000LL;
        // The lower limit belongs to the part that resumes: 9,999 ms starts over, 10,000 ms
        // resumes.
        QTest::newRow("first 10 s") << 9'999LL << 180'000LL << -1LL;
        QTest::newRow("just past the first 10 s") << 10'000LL << 180'000LL << 10'000LL;
        QTest::newRow("a file shorter than a minute") << 30'000LL << 59'999LL << -1LL;
        QTest::newRow("a file of one minute") << 30'000LL << 60'000LL << 30'000LL;
        // The end margin here is the fixed 10 s: 180,000 - 10,000 = 170,000 already starts over. 5
        // % of this length would be only 9,000 ms.
        QTest::newRow("last 10 s of 3 minutes") << 170'000LL << 180'000LL << -1LL;
        QTest::newRow("just before the last 10 s") << 169'999LL << 180'000LL << 169'999LL;
        QTest::newRow("played to its end") << 180'000LL << 180'000LL << -1LL;
        QTest::newRow("past the end (an estimated length)") << 181'000LL << 180'000LL << -1LL;
        // In a long film the last 5 % are the credits: 6 minutes of 2 hours.
        QTest::newRow("in the last 5 % of 2 hours") << 6'840'000LL << 7'200'000LL << -1LL;
        QTest::newRow("before the last 5 % of 2 hours")
            << 6'839'999LL << 7'200'000LL << 6'839'999LL;
        QTest::newRow("unknown length") << 100'000LL << -1LL << -1LL;
        QTest::newRow("negative position") << -5'000LL << 180'000LL << -1LL;
    }
    void startsWhereItWasLeftOnlyInTheMiddle()
    {
        QFETCH(qint64, positionMs);
        QFETCH(qint64, lengthMs);
        QFETCH(qint64, startMs);
        const std::optional<std::int64_t> start =
            ResumeRules::resumePositionMs(positionMs, lengthMs);
        // An empty result becomes -1, which no row uses as a real start.
        QCOMPARE(start.value_or(-1), startMs);
    }

    void clockText_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        // Part seconds are cut, not rounded: 100,999 ms is 100 whole seconds, so 1:40 and not
        // 1:41.
        QTest::newRow("1:40") << 100'999LL << QStringLiteral("1:40");
        QTest::newRow("under a minute") << 9'000LL << QStringLiteral("0:09");
        // 3,723 s is 3,600 + 2 × 60 + 3. Minutes get a leading zero only once there are hours.
        QTest::newRow("an hour and more") << 3'723'000LL << QStringLiteral("1:02:03");
        QTest::newRow("negative") << -1LL << QStringLiteral("0:00");
    }
    void clockText()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(ResumeRules::clockText(ms), text);
    }
};

// Both functions are plain calculations, so no application object or event loop is created.
QTEST_APPLESS_MAIN(TestResumeRules)
#include "tst_resumerules.moc"

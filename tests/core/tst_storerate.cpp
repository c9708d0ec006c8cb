/*
 * Turns short text steps into PlayerStore calls and engine reports, then compares the store's
 * speed, the notices it emitted and the speed the fake engine holds. The factory fills the test's
 * engine pointer while the store is being built, so the pointer is usable only after that. Events
 * are processed after each step, which lets queued work finish before the next one. A second test
 * listens to rateChanged directly, and both take their media from small files made on demand in
 * one temporary folder.
 */
#include "core/playerstore.h"
#include "support/fakeplayer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

// The speed rules of the store against a scripted engine: each row is a sequence of steps and
// the speed it ends at, with the notices it asked for on the way. Whatever the store says, the
// engine must have been told.
//
// Steps: "add a b" (files a.mp4 … with autoplay), "slower", "faster", "normal", "set X",
// "next", "previous", "end" (the current file plays to its end), "playing" (the engine says
// so), "toggle", "stop", "remove" (the selection), "clear".
class StoreRateTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }

    void speedRules_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<double>("rate");
        QTest::addColumn<QStringList>("notices");
        // Builds the expected notices from the speed texts alone. The texts are decoded as UTF-8
        // because of the × sign.
        const auto speeds = [](std::initializer_list<const char*> texts) {
            QStringList notices;
            for (const char* text : texts)
                notices << QStringLiteral("Velocidad: ") + QString::fromUtf8(text);
            return notices;
        };

        QTest::newRow("a file starts at 1×") << QStringList{"add a"} << 1.0 << QStringList();
        // Seven presses for six steps: 1.25, 1.5, 1.75, 2, 3, 4. The seventh finds the speed
        // already at 4, leaves it there and brings the limit notice instead of repeating "4×".
        QTest::newRow("faster steps up to 4× and says the limit")
            << QStringList{"add a", "faster", "faster", "faster", "faster", "faster", "faster",
                           "faster"}
            << 4.0
            << speeds({"1,25×", "1,5×", "1,75×", "2×", "3×", "4×"}) +
                   QStringList{QStringLiteral("Velocidad máxima: 4×")};
        QTest::newRow("slower steps down to 0,25× and says the limit")
            << QStringList{"add a", "slower", "slower", "slower", "slower"} << 0.25
            << speeds({"0,75×", "0,5×", "0,25×"}) +
                   QStringList{QStringLiteral("Velocidad mínima: 0,25×")};
        QTest::newRow("normal goes back to 1×")
            << QStringList{"add a", "faster", "faster", "normal"} << 1.0
            << speeds({"1,25×", "1,5×", "1×"});
        QTest::newRow("normal at 1× still answers")
            << QStringList{"add a", "normal"} << 1.0 << speeds({"1×"});
        // Stepping looks for the nearest step in that direction and does not add a fixed amount:
        // from 1.1, faster gives 1.25 and not 1.35, and slower in the next row gives 1 and not
        // 0.85.
        QTest::newRow("a speed between the steps goes to the next step up")
            << QStringList{"add a", "set 1.1", "faster"} << 1.25 << speeds({"1,1×", "1,25×"});
        QTest::newRow("a speed between the steps goes to the next step down")
            << QStringList{"add a", "set 1.1", "slower"} << 1.0 << speeds({"1,1×", "1×"});
        // A clamped setRate announces the speed it reached, not the limit notice that speedUp()
        // gives when it can go no further.
        QTest::newRow("above the range is the maximum")
            << QStringList{"add a", "set 10"} << 4.0 << speeds({"4×"});
        QTest::newRow("below the range is the minimum")
            << QStringList{"add a", "set 0.1"} << 0.25 << speeds({"0,25×"});
        QTest::newRow("NaN changes nothing")
            << QStringList{"add a", "set 2", "set nan"} << 2.0 << speeds({"2×"});
        QTest::newRow("the same speed again says nothing")
            << QStringList{"add a", "set 1.5", "set 1.5"} << 1.5 << speeds({"1,5×"});
        // With no entry in the list, the four calls leave the speed at 1 and emit no notice, not
        // even "normal", which otherwise answers at 1×.
        QTest::newRow("nothing without a current entry")
            << QStringList{"faster", "slower", "normal", "set 2"} << 1.0 << QStringList();

        // Another entry starts at its own speed: 1× the first time it is played.
        QTest::newRow("the next entry starts at 1× and says so")
            << QStringList{"add a b", "faster", "faster", "next"} << 1.0
            << speeds({"1,25×", "1,5×", "1×"});
        QTest::newRow("the list moving on at the end starts at 1×")
            << QStringList{"add a b", "faster", "end"} << 1.0 << speeds({"1,25×", "1×"});
        // Moving on is announced only when it changes the speed. Here both entries are at 1×, so
        // the list of notices stays empty.
        QTest::newRow("the next entry at 1× says nothing")
            << QStringList{"add a b", "next"} << 1.0 << QStringList();
        QTest::newRow("removing the current entry starts the next at 1×")
            << QStringList{"add a b", "faster", "remove"} << 1.0 << speeds({"1,25×", "1×"});
        // The speed does change from 1.25 to 1, but there is no entry left to announce it for, so
        // "1×" is missing from the notices.
        QTest::newRow("clearing the list goes back to 1× quietly")
            << QStringList{"add a", "faster", "clear"} << 1.0 << speeds({"1,25×"});

        // The same entry keeps its speed.
        QTest::newRow("pause and resume keep the speed")
            << QStringList{"add a", "playing", "faster", "toggle", "toggle"} << 1.25
            << speeds({"1,25×"});
        QTest::newRow("stopped and played again keeps the speed")
            << QStringList{"add a", "faster", "stop", "toggle"} << 1.25 << speeds({"1,25×"});
        QTest::newRow("played to its end and again keeps the speed")
            << QStringList{"add a", "faster", "end", "toggle"} << 1.25 << speeds({"1,25×"});
        // "a" is the first entry, so previous() has nowhere earlier to go and starts it again. It
        // is still the same entry, which is why 1.25 survives.
        QTest::newRow("previous at the start restarts the entry at its speed")
            << QStringList{"add a b", "faster", "previous"} << 1.25 << speeds({"1,25×"});
    }
    void speedRules()
    {
        QFETCH(QStringList, steps);
        QFETCH(double, rate);
        QFETCH(QStringList, notices);

        FakePlayer* engine = nullptr;
        PlayerStore store(false, fakePlayerFactory(engine));
        QVERIFY(engine);
        // The row's steps alone should drive the store, so its periodic timer is taken out before
        // the first one.
        store.invalidateTimer();
        QStringList seenNotices;
        connect(&store, &PlayerStore::noticeRequested, this,
                [&](const QString& text) { seenNotices << text; });

        for (const QString& step : steps) {
            const QStringList words = step.split(' ');
            const QString& verb = words.first();
            if (verb == "add") {
                QList<QUrl> urls;
                for (const QString& name : words.mid(1))
                    urls << fileNamed(name);
                store.add(urls, true);
            } else if (verb == "slower") {
                store.slowDown();
            } else if (verb == "faster") {
                store.speedUp();
            } else if (verb == "normal") {
                store.resetRate();
            } else if (verb == "set") {
                // NaN is passed explicitly so that the row tests the store's handling and not the
                // parsing of the text.
                store.setRate(words.at(1) == "nan" ? std::nan("") : words.at(1).toDouble());
            } else if (verb == "next") {
                store.next();
            } else if (verb == "previous") {
                store.previous();
            } else if (verb == "end") {
                // Gives the item some decoded audio before the end is reported, so that it counts
                // as a file that really played.
                engine->currentItem()->stats.decodedAudio = 10;
                engine->report(engine::PlayerState::Ended);
            } else if (verb == "playing") {
                engine->report(engine::PlayerState::Playing);
            } else if (verb == "toggle") {
                store.togglePlay();
                // The last engine call tells which way the toggle went. After a pause the engine
                // must confirm with Paused, otherwise the next toggle would not start from a
                // paused state. last() needs a non-empty list, which holds because the rows that
                // use "toggle" add a file first.
                if (engine->calls.last() == QLatin1String("pause"))
                    engine->report(engine::PlayerState::Paused);
            } else if (verb == "stop") {
                store.stop();
            } else if (verb == "remove") {
                store.removeSelection();
            } else if (verb == "clear") {
                store.clear();
            } else {
                // A misspelled step fails the row at once instead of being skipped and leaving a
                // misleading result.
                QFAIL(qPrintable("unknown step " + step));
            }
            QCoreApplication::processEvents();
        }

        QCOMPARE(store.rate(), rate);
        QCOMPARE(seenNotices, notices);
        // Checked apart from store.rate(), because the store could publish a speed that it had not
        // passed on to the engine.
        QCOMPARE(engine->currentRate, rate);
    }

    // The rate is a published field: every write is announced, and the announcement comes
    // with the new value already readable.
    void everyChangeIsAnnounced()
    {
        FakePlayer* engine = nullptr;
        PlayerStore store(false, fakePlayerFactory(engine));
        store.invalidateTimer();
        QList<double> seen;
        // Reads the rate inside the slot, so a signal sent before the new value was in place would
        // record the old one.
        connect(&store, &PlayerStore::rateChanged, this, [&] { seen << store.rate(); });
        store.add({fileNamed("a"), fileNamed("b")}, true);
        store.speedUp();
        store.speedUp();
        store.next();
        // add() announces nothing because the speed is already 1. The last 1 comes from next(), as
        // "b" starts at its own speed.
        QCOMPARE(seen, (QList<double>{1.25, 1.5, 1}));
    }

private:
    // Creates an empty file the first time a name is used and reuses it afterwards. The fake
    // engine does not need real media, just a path that exists.
    QUrl fileNamed(const QString& name)
    {
        const QString path = dir_.filePath(name + ".mp4");
        if (!QFile::exists(path)) {
            QFile file(path);
            file.open(QIODevice::WriteOnly);
        }
        return QUrl::fromLocalFile(path);
    }

    QTemporaryDir dir_;
};

QTEST_GUILESS_MAIN(StoreRateTest)
#include "tst_storerate.moc"

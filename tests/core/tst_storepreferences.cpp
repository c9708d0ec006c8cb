/*
 * Checks which playback preferences PlayerStore reads when it is built and writes back later.
 * Passing true to the constructor turns persistence on, and false leaves the store on its
 * defaults. A test plants a value through settings(), builds the store, then reads the same key
 * again, so the planting has to come before the construction. init() replaces the settings sandbox
 * before each test, which keeps stored values from leaking between them.
 */
#include "core/playerstore.h"
#include "support/testmedia.h"

#include <QTest>

class StorePreferencesTest : public QObject {
    Q_OBJECT
private:
    static QSettings settings()
    {
        return QSettings(QStringLiteral("Quivera"), QStringLiteral("Quivera"));
    }

private slots:
    // Qt Test calls init() before each data row too, so the "missing" row does not find the volume
    // stored by the row before it.
    void init() { sandbox_ = std::make_unique<SettingsSandbox>(); }

    void freshStoreStartsIdle()
    {
        PlayerStore store(true);
        QCOMPARE(store.status(), QStringLiteral("Listo para reproducir"));
        QVERIFY(!store.error());
        QVERIFY(!store.isPlaying() && !store.isLoading() && !store.hasVideo() &&
                !store.isSeekable());
        QCOMPARE(store.elapsed(), 0.0);
        QCOMPARE(store.duration(), 0.0);
        QCOMPARE(store.volume(), 80.0);
        QVERIFY(!store.muted());
        QVERIFY(store.timer() && store.timer()->isActive());
        QCOMPARE(store.timer()->interval(), 200);
    }

    // An invalid QVariant stands for an absent key, both before and after. Out-of-range numbers
    // are written back corrected (150 becomes 100), while unusable text falls back to 80 and stays
    // in the settings as it was.
    void storedVolume_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<double>("volume");
        QTest::addColumn<QVariant>("storedAfter");
        QTest::newRow("in range") << QVariant(42.5) << 42.5 << QVariant(42.5);
        QTest::newRow("above 100 is clamped and stored back")
            << QVariant(150) << 100.0 << QVariant(100.0);
        QTest::newRow("below 0 is clamped and stored back") << QVariant(-3) << 0.0 << QVariant(0.0);
        QTest::newRow("number as text")
            << QVariant(QStringLiteral("37.9")) << 37.9 << QVariant(37.9);
        QTest::newRow("text is ignored")
            << QVariant(QStringLiteral("alto")) << 80.0 << QVariant(QStringLiteral("alto"));
        QTest::newRow("nan is ignored")
            << QVariant(QStringLiteral("nan")) << 80.0 << QVariant(QStringLiteral("nan"));
        QTest::newRow("inf is ignored")
            << QVariant(QStringLiteral("inf")) << 80.0 << QVariant(QStringLiteral("inf"));
        QTest::newRow("missing") << QVariant() << 80.0 << QVariant();
    }
    void storedVolume()
    {
        QFETCH(QVariant, stored);
        QFETCH(double, volume);
        QFETCH(QVariant, storedAfter);
        if (stored.isValid())
            settings().setValue(PlayerStore::volumeKey, stored);

        PlayerStore store(true);
        QCOMPARE(store.volume(), volume);
        const QVariant after = settings().value(PlayerStore::volumeKey);
        QCOMPARE(after.isValid(), storedAfter.isValid());
        // Compared as text because a settings backend may hand a number back as a string.
        if (storedAfter.isValid())
            QCOMPARE(after.toString(), storedAfter.toString());
    }

    void everyVolumeWriteIsStored()
    {
        PlayerStore store(true);
        store.setVolume(37.9);
        QCOMPARE(settings().value(PlayerStore::volumeKey).toDouble(), 37.9);
        store.setMuted(true);
        QVERIFY(!settings().contains(QStringLiteral("muted")));

        // The first store is still alive here, so the volume must have reached the settings
        // without waiting for its destructor.
        PlayerStore next(true);
        QCOMPARE(next.volume(), 37.9);
        QVERIFY(!next.muted());
    }

    void withoutPersistenceNothingIsReadOrWritten()
    {
        settings().setValue(PlayerStore::volumeKey, 12);
        PlayerStore store(false);
        QCOMPARE(store.volume(), 80.0);
        store.setVolume(55);
        QCOMPARE(store.volume(), 55.0);
        QCOMPARE(settings().value(PlayerStore::volumeKey).toInt(), 12);
    }

    void everyWriteNotifiesEvenWhenUnchanged()
    {
        PlayerStore store(false);
        int volumeNotifications = 0;
        int mutedNotifications = 0;
        connect(&store, &PlayerStore::volumeChanged, this, [&] { ++volumeNotifications; });
        connect(&store, &PlayerStore::mutedChanged, this, [&] { ++mutedNotifications; });
        // 80 and unmuted are already the defaults, so none of these three writes changes a value,
        // yet each must notify.
        store.setVolume(80);
        store.setVolume(80);
        store.setMuted(false);
        QCOMPARE(volumeNotifications, 2);
        QCOMPARE(mutedNotifications, 1);
    }

private:
    std::unique_ptr<SettingsSandbox> sandbox_;
};

QTEST_GUILESS_MAIN(StorePreferencesTest)
#include "tst_storepreferences.moc"

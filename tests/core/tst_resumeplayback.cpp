// Resume against libVLC: a file kept at 100 s starts there. A video starts there without
// playing anything of its opening (libVLC's start time). An MP3 whose length libVLC first
// guesses at half the real one (it then ends at once when asked to start past that) starts
// from the beginning and is sent there the moment it plays.

#include "core/playerstore.h"
#include "support/testmedia.h"

#include <QTest>

class TestResumePlayback : public QObject {
    Q_OBJECT
private slots:
    void startsWhereItWasLeft_data()
    {
        QTest::addColumn<QString>("media");
        QTest::addColumn<bool>("withoutOpening");
        QTest::newRow("video") << QStringLiteral("long.mp4") << true;
        QTest::newRow("MP3") << QStringLiteral("long.mp3") << false;
    }
    void startsWhereItWasLeft()
    {
        if (qEnvironmentVariableIsSet("ONLY_MP3") && QTest::currentDataTag() != QLatin1String("MP3"))
            QSKIP("");
        QFETCH(QString, media);
        QFETCH(bool, withoutOpening);
        SettingsSandbox sandbox;
        const QUrl url = testMediaUrl(media);
        {
            MediaMemory memory(MediaMemory::defaultFolder());
            QTRY_VERIFY(memory.isLoaded());
            memory.markPlayed(MediaMemory::keyFor(url));
            memory.remember(MediaMemory::keyFor(url), FileMemory{.positionMs = 100'000});
        }

        PlayerStore store(false);
        store.setMemory(std::make_unique<MediaMemory>(MediaMemory::defaultFolder()));
        QStringList notices;
        connect(&store, &PlayerStore::noticeRequested, this,
                [&](const QString& text) { notices << text; });
        // Every time the store writes the time while it plays, where.
        QList<double> playingAt;
        connect(&store, &PlayerStore::elapsedChanged, this, [&] {
            if (store.isPlaying())
                playingAt << store.elapsed();
        });

        store.add({url}, true);
        QTRY_VERIFY2_WITH_TIMEOUT(store.isPlaying() && store.elapsed() > 101,
                                  qPrintable(QStringLiteral("%1, at %2 of %3")
                                                 .arg(store.status())
                                                 .arg(store.elapsed())
                                                 .arg(store.duration())),
                                  30000);
        QCOMPARE(store.error(), std::nullopt);
        if (withoutOpening) {
            for (double at : playingAt)
                QVERIFY2(at >= 99.5, qPrintable(QStringLiteral("played at %1").arg(at)));
        }
        QCOMPARE(notices, QStringList{QStringLiteral("Reanudando desde 1:40")});
        store.shutDown();
    }
};

QTEST_GUILESS_MAIN(TestResumePlayback)
#include "tst_resumeplayback.moc"

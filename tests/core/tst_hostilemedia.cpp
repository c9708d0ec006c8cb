#include "core/playerstore.h"
#include "support/eventloopgap.h"
#include "support/filepermissions.h"
#include "support/hostilecorpus.h"
#include "support/storewatch.h"
#include "support/testmedia.h"

#include <QDeadlineTimer>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// What users throw at a player, played through the store against real libVLC: broken
// downloads, damaged bytes, misnamed files, odd names, links, FIFOs, folders and files nobody
// may read. Each one plays or ends at "No se pudo reproducir" with exactly one message, status
// and message agree all along, and the good file queued after it plays. The main thread is
// never blocked for long meanwhile.
//
// QUIVERA_CUT_RUNS sets how often each file cut to 1 % is played (8 by default);
// tools/hostile-loop.sh repeats the whole test in fresh rigs.
namespace {

using hostile::Expect;

const QString noLocalFiles = QStringLiteral(
    "No se encontraron archivos locales. Arrastra archivos de audio o vídeo, no carpetas.");
const QString noTracks =
    QStringLiteral("El archivo no contiene ninguna pista de audio o vídeo que se pueda reproducir.");

QString cannotPlay(const QString& name)
{
    return QStringLiteral("No se puede reproducir «%1». Comprueba que el archivo existe, no está "
                          "dañado y no tiene protección DRM. Puedes elegir otro elemento de la "
                          "lista.")
        .arg(name);
}

constexpr int playsWithin = 8000;
constexpr int failsWithin = 15000;
// A hang detector, not a speed goal: no libVLC call runs on the main thread (the engine layer
// aborts if one does), and on a quiet machine its longest gap here is a few tens of
// milliseconds (bench/gaps measures it). What is left is scheduling on a loaded machine.
constexpr qint64 longestBlock = 1000;

} // namespace

class HostileMediaTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void everyFilePlaysOrFailsOnce_data();
    void everyFilePlaysOrFailsOnce();
    void aFileCutShortEndsOneWayEveryTime_data();
    void aFileCutShortEndsOneWayEveryTime();

private:
    // Plays `url` and then the good file; answers how the hostile one ended.
    void playThenGood(const QString& label, const QUrl& url, Expect expect);
    void refusedThenGood(const QUrl& url);
    void checkGap(const QString& label);
    QString currentName() const;
    bool isCurrent(const QUuid& id) const { return store_->playlist().currentID == id; }
    bool failedOn(const QUuid& id) const
    {
        return isCurrent(id) && store_->status() == StoreWatch::failed;
    }

    QTemporaryDir folder_;
    QList<hostile::File> corpus_;
    bool unreadableIsUnreadable_ = false;
    std::unique_ptr<PlayerStore> store_;
    std::unique_ptr<StoreWatch> watch_;
    EventLoopGapMeter gap_;
    qint64 longestOverall_ = 0;
    QString longestOverallWhere_;
    QStringList outcomes_;
};

void HostileMediaTest::initTestCase()
{
    QVERIFY(folder_.isValid());
    corpus_ = hostile::make(folder_.path());
    QVERIFY2(!corpus_.isEmpty(), "the hostile corpus could not be made");
    for (const hostile::File& file : std::as_const(corpus_)) {
        if (file.label == QStringLiteral("unreadable"))
            unreadableIsUnreadable_ = obeyFilePermissions(file.path);
    }
    store_ = std::make_unique<PlayerStore>(false);
    store_->setVolume(0);
    watch_ = std::make_unique<StoreWatch>(*store_);
}

void HostileMediaTest::cleanupTestCase()
{
    if (store_)
        store_->shutDown();
    qInfo().noquote() << QStringLiteral("%1 files:\n  ").arg(outcomes_.size()) +
                             outcomes_.join(QStringLiteral("\n  "));
    qInfo("longest event-loop gap: %lld ms (%s)", longestOverall_,
          qPrintable(longestOverallWhere_));
}

void HostileMediaTest::init()
{
    watch_->forgetProblem();
    store_->setError(std::nullopt);
    store_->clear();
}

void HostileMediaTest::everyFilePlaysOrFailsOnce_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("expect");
    for (const hostile::File& file : std::as_const(corpus_))
        QTest::newRow(qPrintable(file.label)) << file.path << int(file.expect);
}

void HostileMediaTest::everyFilePlaysOrFailsOnce()
{
    QFETCH(QString, path);
    QFETCH(int, expect);
    const QString label = QString::fromUtf8(QTest::currentDataTag());
    if (label == QStringLiteral("unreadable") && !unreadableIsUnreadable_)
        QSKIP("this process reads files whatever their mode (root that cannot drop "
              "CAP_DAC_OVERRIDE): no unreadable file can be made");

    watch_->note(QStringLiteral("—— ") + label);
    gap_.setPhase(label);
    gap_.start();
    const QUrl url = QUrl::fromLocalFile(path);
    if (Expect(expect) == Expect::Refused)
        refusedThenGood(url);
    else
        playThenGood(label, url, Expect(expect));
    gap_.stop();
    checkGap(label);
}

void HostileMediaTest::aFileCutShortEndsOneWayEveryTime_data()
{
    QTest::addColumn<QString>("path");
    for (const hostile::File& file : std::as_const(corpus_)) {
        if (file.label.endsWith(QStringLiteral(" cut to 1 %")))
            QTest::newRow(qPrintable(file.label)) << file.path;
    }
}

// libVLC announces the end of a media before it counts the frames it decoded last. A file
// of a few frames once ended with "no playable track" on screen while the status then said
// "Finalizado" (or only sometimes showed the message). Refreshing as often as the main thread
// can puts refreshes between the end and the final counters.
void HostileMediaTest::aFileCutShortEndsOneWayEveryTime()
{
    QFETCH(QString, path);
    const QString finished = QStringLiteral("Finalizado");
    bool ok = false;
    int runs = qEnvironmentVariable("QUIVERA_CUT_RUNS").toInt(&ok);
    if (!ok || runs < 1)
        runs = 8;
    QMap<QString, int> outcomes;
    for (int run = 0; run < runs; ++run) {
        store_->setError(std::nullopt);
        store_->clear();
        watch_->forgetProblem();
        watch_->note(QStringLiteral("—— run %1").arg(run));
        store_->add({QUrl::fromLocalFile(path)}, true);
        const auto settled = [&] {
            return store_->status() == finished || store_->status() == StoreWatch::failed;
        };
        QDeadlineTimer deadline(failsWithin);
        while (!settled() && !deadline.hasExpired()) {
            QCoreApplication::processEvents();
            store_->refresh();
        }
        QVERIFY2(settled(), qPrintable(watch_->history()));
        // Whatever comes later (the engine's last events, the counters, ticks) changes nothing.
        const QString verdict = store_->status();
        QDeadlineTimer after(600);
        while (!after.hasExpired()) {
            QCoreApplication::processEvents();
            store_->refresh();
        }
        QVERIFY2(store_->status() == verdict, qPrintable(watch_->history()));
        QVERIFY2(watch_->problem().isEmpty(),
                 qPrintable(watch_->problem() + QLatin1Char('\n') + watch_->history()));
        QCOMPARE(watch_->errorsSinceClear().size(), verdict == finished ? 0 : 1);
        if (verdict != finished)
            QCOMPARE(watch_->errorsSinceClear().first(), noTracks);
        ++outcomes[verdict];
    }
    QStringList counts;
    for (auto it = outcomes.cbegin(); it != outcomes.cend(); ++it)
        counts << QStringLiteral("%1 × %2").arg(it.value()).arg(it.key());
    qInfo("%s", qPrintable(counts.join(QStringLiteral(", "))));
}

void HostileMediaTest::refusedThenGood(const QUrl& url)
{
    store_->add({url}, true);
    QVERIFY(store_->playlist().items.isEmpty());
    QCOMPARE(store_->error(), std::optional<QString>(noLocalFiles));
    outcomes_.append(QStringLiteral("%1: refused").arg(QTest::currentDataTag()));
    store_->setError(std::nullopt);

    store_->add({testMediaUrl(QStringLiteral("audio.ogg"))}, true);
    QTRY_VERIFY_WITH_TIMEOUT(store_->isPlaying(), playsWithin);
    QVERIFY(!store_->error());
}

void HostileMediaTest::playThenGood(const QString& label, const QUrl& url, Expect expect)
{
    const QUrl good = testMediaUrl(QStringLiteral("audio.ogg"));
    QElapsedTimer clock;
    clock.start();
    store_->add({url, good}, true);
    QCOMPARE(store_->playlist().items.size(), 2);
    const QUuid hostileID = store_->playlist().items.at(0).id;
    const QUuid goodID = store_->playlist().items.at(1).id;
    QCOMPARE(store_->playlist().currentID, hostileID);

    qint64 playingAfter = -1;
    const QMetaObject::Connection playing =
        connect(store_.get(), &PlayerStore::isPlayingChanged, this, [&] {
            if (playingAfter < 0 && store_->isPlaying() && isCurrent(hostileID))
                playingAfter = clock.elapsed();
        });
    const auto where = [&] {
        return QStringLiteral("%1 (current %2, status %3, %4 ms):\n%5")
            .arg(label, currentName(), store_->status())
            .arg(clock.elapsed())
            .arg(watch_->history())
            .toUtf8();
    };

    // It plays, or it fails.
    QTRY_VERIFY2_WITH_TIMEOUT(playingAfter >= 0 || failedOn(hostileID) || isCurrent(goodID),
                              where().constData(), failsWithin);
    if (playingAfter >= 0 && !failedOn(hostileID) && isCurrent(hostileID)) {
        QVERIFY2(playingAfter <= playsWithin, where().constData());
        // On to its end, wherever its header says that is: the end of a cut file too.
        if (store_->isSeekable() && store_->duration() > 1)
            store_->seek(store_->duration() - 0.4);
        QTRY_VERIFY2_WITH_TIMEOUT(failedOn(hostileID) || isCurrent(goodID),
                                  where().constData(), failsWithin);
    }
    disconnect(playing);

    QString outcome;
    if (failedOn(hostileID)) {
        const QStringList errors = watch_->errorsSinceClear();
        QVERIFY2(errors.size() == 1, where().constData());
        QVERIFY2(errors.first() == cannotPlay(url.fileName()) || errors.first() == noTracks,
                 where().constData());
        // It stays failed: no later tick or event turns it into something else.
        QTest::qWait(1000);
        QVERIFY2(failedOn(hostileID), where().constData());
        QVERIFY2(watch_->errorsSinceClear().size() == 1, where().constData());
        outcome = QStringLiteral("fails (%1)").arg(errors.first() == noTracks
                                                       ? QStringLiteral("no tracks")
                                                       : QStringLiteral("cannot play"));
        if (playingAfter >= 0)
            outcome += QStringLiteral(" after playing");
        store_->setError(std::nullopt);
        store_->next();
    } else if (playingAfter >= 0) {
        outcome = QStringLiteral("plays (after %1 ms)").arg(playingAfter);
    } else {
        // Over before the store saw it play: it decoded a frame or two and ended normally.
        outcome = QStringLiteral("ends at once");
    }
    outcomes_.append(QStringLiteral("%1: %2").arg(label, outcome));
    QVERIFY2(watch_->problem().isEmpty(),
             (watch_->problem().toUtf8() + "\n" + where()).constData());
    if (expect == Expect::Plays)
        QVERIFY2(outcome.startsWith(QStringLiteral("plays")), where().constData());
    if (expect == Expect::Fails)
        QVERIFY2(outcome.startsWith(QStringLiteral("fails")), where().constData());

    // The good file after it plays.
    QTRY_VERIFY2_WITH_TIMEOUT(isCurrent(goodID) && store_->isPlaying(),
                              where().constData(), playsWithin);
    QVERIFY2(!store_->error(), where().constData());
    QVERIFY2(watch_->problem().isEmpty(),
             (watch_->problem().toUtf8() + "\n" + where()).constData());
}

void HostileMediaTest::checkGap(const QString& label)
{
    if (gap_.longestMs() > longestOverall_) {
        longestOverall_ = gap_.longestMs();
        longestOverallWhere_ = label;
    }
    QVERIFY2(gap_.longestMs() <= longestBlock,
             qPrintable(QStringLiteral("the main thread was blocked for %1 ms")
                            .arg(gap_.longestMs())));
}

QString HostileMediaTest::currentName() const
{
    const auto current = store_->playlist().currentItem();
    return current ? current->url.fileName() : QStringLiteral("-");
}

QTEST_GUILESS_MAIN(HostileMediaTest)
#include "tst_hostilemedia.moc"

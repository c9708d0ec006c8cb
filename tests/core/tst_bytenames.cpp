#include "core/playerstore.h"
#include "support/bytenames.h"
#include "support/storewatch.h"
#include "support/testmedia.h"

#include <QTest>

#include <cstdio>
#include <memory>

// Files whose names are not UTF-8 (and valid names that look like them), added through the
// store as a file manager hands them over and played by real libVLC: each is listed, keeps its
// bytes all the way to the engine, plays the file those bytes name, and a failure names it
// readably.
namespace {

const QString noLocalFiles = QStringLiteral(
    "No se encontraron archivos locales. Arrastra archivos de audio o vídeo, no carpetas.");

QString cannotPlay(const QString& name)
{
    return QStringLiteral("No se puede reproducir «%1». Comprueba que el archivo existe, no está "
                          "dañado y no tiene protección DRM. Puedes elegir otro elemento de la "
                          "lista.")
        .arg(name);
}

constexpr int playsWithin = 20000;
constexpr int failsWithin = 30000;

} // namespace

class TestByteNames : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void eachFileIsListedAndPlaysItsOwnBytes_data();
    void eachFileIsListedAndPlaysItsOwnBytes();
    void aFileThatCannotPlayIsNamedReadably();
    void aFileReplacedByAFifoNeverReachesTheEngine();

private:
    bytenames::Folder folder_;
    QByteArray base_;
    std::unique_ptr<PlayerStore> store_;
    std::unique_ptr<StoreWatch> watch_;
};

void TestByteNames::initTestCase()
{
    QVERIFY(folder_.isValid());
    base_ = folder_.bytes();
    // Every name in one folder: the twins, which read alike, lie side by side.
    for (const bytenames::Name& name : bytenames::corpus() + bytenames::twins())
        QVERIFY2(!bytenames::make(base_, name).isEmpty(), qPrintable(name.label));
    store_ = std::make_unique<PlayerStore>(false);
    store_->setVolume(0);
    watch_ = std::make_unique<StoreWatch>(*store_);
}

void TestByteNames::cleanupTestCase()
{
    if (store_)
        store_->shutDown();
}

void TestByteNames::init()
{
    watch_->forgetProblem();
    store_->setError(std::nullopt);
    store_->clear();
}

void TestByteNames::eachFileIsListedAndPlaysItsOwnBytes_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("video");
    for (const bytenames::Name& name : bytenames::corpus() + bytenames::twins())
        QTest::newRow(qPrintable(name.label))
            << bytenames::joined(base_, name.path) << name.shown << name.video;
}

void TestByteNames::eachFileIsListedAndPlaysItsOwnBytes()
{
    QFETCH(QByteArray, path);
    QFETCH(QString, shown);
    QFETCH(bool, video);
    const QUrl url = bytenames::urlOf(path);
    const auto where = [&] { return qPrintable(watch_->history()); };

    store_->add({url}, true);
    QVERIFY2(store_->error() != std::optional<QString>(noLocalFiles),
             "refused as if it were no local file");
    QCOMPARE(store_->playlist().items.size(), 1);
    const QUrl listed = store_->playlist().items.first().url;
    QCOMPARE(bytenames::bytesOf(listed), path);
    QCOMPARE(listed.fileName(), shown);

    QTRY_VERIFY2_WITH_TIMEOUT(store_->isPlaying(), where(), playsWithin);
    QCOMPARE(bytenames::bytesOf(store_->enginePlayer().mediaUrl()), path);
    // The file those bytes name, not one whose name merely reads the same.
    const auto decoded = [&] {
        const engine::MediaStatistics stats = store_->currentMediaStatistics();
        return stats.decodedAudio > 0 && (stats.decodedVideo > 0) == video;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(decoded(), where(), playsWithin);
    QTRY_COMPARE_WITH_TIMEOUT(store_->hasVideo(), video, playsWithin);
    QVERIFY2(!store_->error(), qPrintable(store_->error().value_or(QString())));
    QVERIFY2(watch_->problem().isEmpty(), qPrintable(watch_->problem()));
}

void TestByteNames::aFileThatCannotPlayIsNamedReadably()
{
    // Empty: libVLC cannot open it.
    const QByteArray path = bytenames::joined(base_, "vac\xedo.mp4");
    QFile empty(QFile::decodeName(base_) + QStringLiteral("/placeholder"));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    QCOMPARE(::rename(QFile::encodeName(empty.fileName()).constData(), path.constData()), 0);

    store_->add({bytenames::urlOf(path)}, true);
    QCOMPARE(store_->playlist().items.size(), 1);
    QTRY_VERIFY2_WITH_TIMEOUT(store_->status() == StoreWatch::failed, qPrintable(watch_->history()),
                              failsWithin);
    QCOMPARE(store_->error(),
             std::optional<QString>(
                 cannotPlay(QStringLiteral("vac%1o.mp4").arg(QChar(QChar::ReplacementCharacter)))));
}

// Opening a FIFO blocks libVLC, and stopping it then blocks the program: a listed file that
// became one must be caught before the engine, also when its name is not text.
void TestByteNames::aFileReplacedByAFifoNeverReachesTheEngine()
{
    const bytenames::Name name{QStringLiteral("FIFO later"),
                               "tuber\xed"
                               "a.mp3",
                               QStringLiteral("audio.mp3"),
                               {},
                               false};
    const QByteArray path = bytenames::make(base_, name);
    QVERIFY(!path.isEmpty());
    store_->add({bytenames::urlOf(path)}, false);
    QCOMPARE(store_->playlist().items.size(), 1);
    QCOMPARE(::unlink(path.constData()), 0);
    QCOMPARE(::mkfifo(path.constData(), 0600), 0);

    store_->play(store_->playlist().items.first().id);
    QCOMPARE(store_->status(), StoreWatch::failed);
    QVERIFY(store_->error().has_value());
    QVERIFY(store_->enginePlayer().mediaUrl().isEmpty() ||
            bytenames::bytesOf(store_->enginePlayer().mediaUrl()) != path);
}

QTEST_GUILESS_MAIN(TestByteNames)
#include "tst_bytenames.moc"

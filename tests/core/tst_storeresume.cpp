// Resume against a scripted engine and a real memory: where the store asks the engine to
// start each file, when it keeps the place, what it tells the user, the recent files and the
// switch. The same rules against libVLC and the real program: tests/app/tst_resume.

#include "core/playerstore.h"
#include "support/fakeplayer.h"
#include "support/testmedia.h"

#include <QSignalSpy>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using engine::PlayerState;

namespace {

// The ways a test can walk away from a file. Data rows carry them as int, and leave() gets them
// back through a cast.
enum class Leave { Stop, Pause, Switch, Quit, Seek, End };

} // namespace

// Each test plays a file with playTo(), walks away from it, and often calls restartStore() to
// stand for a new run of the program. The result is then read on two sides: keptPosition() shows
// what the memory holds, and startOfCurrent() shows what the engine was asked to do with it. Times
// given to the engine and the memory are in milliseconds, while seek() and duration() on the store
// use seconds.
class TestStoreResume : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void nextTimeStartsWhereItWasLeft_data();
    void nextTimeStartsWhereItWasLeft();
    void aChangedFileStartsFromTheBeginning();
    void leftInTheOpeningAfterResumingForgetsThePlace();
    void thePlaceIsKeptEveryFewSecondsWhilePlaying();
    void resumingSaysSoAndStartOverGoesBack();
    void startOverWhileStillOpeningOpensFromTheBeginning();
    void withResumeOffNothingNewIsKept_data();
    void withResumeOffNothingNewIsKept();
    void theSwitchIsRemembered();
    void theFirstStartWaitsForTheMemory();
    void recentFilesAreTheFilesThatPlayed();
    void clearingTheHistoryForgetsEverything();
    void theOpenPanelFolderIsRemembered();
    void memoryProblemsAreToldOnceSomethingPlays();
    void choicesComeBackWithTheFile_data();
    void choicesComeBackWithTheFile();

private:
    void startStore();
    void restartStore();
    QUrl mediaFile(const QString& name, int bytes = 1000);
    // Plays `url` until the engine reports it playing at `atMs` of `lengthMs`.
    void playTo(const QUrl& url, qint64 lengthMs, qint64 atMs);
    // Where the engine was asked to start the media it was last given.
    qint64 startOfCurrent() const { return engine_->currentItem()->options.startTimeMs; }
    // Folds two cases into one: a file the memory does not know and a known file without a place
    // both give nullopt. Tests that must tell them apart have to look at recentFiles().
    std::optional<qint64> keptPosition(const QUrl& url) const
    {
        const std::optional<FileMemory> kept =
            store_->memory()->recall(MediaMemory::keyFor(url));
        return kept ? kept->positionMs : std::nullopt;
    }
    void leave(Leave how, const QUrl& other);

    std::unique_ptr<SettingsSandbox> sandbox_;
    std::unique_ptr<QTemporaryDir> media_;
    std::unique_ptr<PlayerStore> store_;
    // Not owned here. The factory sets it anew for each store, so it must not be used between
    // store_.reset() and the construction of the next store.
    FakePlayer* engine_ = nullptr;
};

// The sandbox comes first because startStore() already reads settings and asks for the default
// memory folder.
void TestStoreResume::init()
{
    sandbox_ = std::make_unique<SettingsSandbox>();
    media_ = std::make_unique<QTemporaryDir>();
    startStore();
}

// Takes things down in the reverse order of init(), so the store and its memory are gone before
// the files and settings they work with.
void TestStoreResume::cleanup()
{
    store_.reset();
    media_.reset();
    sandbox_.reset();
}

void TestStoreResume::startStore()
{
    store_ = std::make_unique<PlayerStore>(true, fakePlayerFactory(engine_));
    store_->setMemory(std::make_unique<MediaMemory>(MediaMemory::defaultFolder()));
    // Loading ends some time after setMemory() returns. Waiting here lets the tests start from a
    // known state; theFirstStartWaitsForTheMemory() builds its store by hand to avoid this wait.
    QTRY_VERIFY(store_->memory()->isLoaded());
}

void TestStoreResume::restartStore()
{
    // Pending writes must be on disk before the store goes, since the next one starts with a new
    // MediaMemory that can only know what it loads from there.
    QVERIFY(store_->memory()->flush(std::chrono::seconds(10)));
    store_.reset();
    startStore();
}

QUrl TestStoreResume::mediaFile(const QString& name, int bytes)
{
    QFile file(media_->filePath(name));
    // An existing file is left untouched. Rewriting it would make it look changed to the memory,
    // and the place kept for it would no longer apply.
    if (!file.exists()) {
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(bytes, 'm'));
    }
    return QUrl::fromLocalFile(file.fileName());
}

// The order matters: the engine first has to be given the URL, because currentItem() would
// otherwise still be the previous file. Length, time and statistics are then filled in before
// Playing is reported, so the store finds them in place when it reacts.
void TestStoreResume::playTo(const QUrl& url, qint64 lengthMs, qint64 atMs)
{
    store_->add({url}, true);
    QTRY_COMPARE(engine_->mediaUrl(), url);
    engine_->currentItem()->length = lengthMs;
    engine_->currentItem()->stats.decodedVideo = 10;
    engine_->time = atMs;
    engine_->seekable = true;
    engine_->report(PlayerState::Playing);
    QVERIFY(store_->isPlaying());
}

void TestStoreResume::leave(Leave how, const QUrl& other)
{
    switch (how) {
    case Leave::Stop:
        store_->stop();
        break;
    case Leave::Pause:
        // togglePlay() only asks for the pause. The store learns that it happened from the
        // engine's report, so both are needed.
        store_->togglePlay();
        engine_->report(PlayerState::Paused);
        break;
    case Leave::Switch:
        store_->add({other}, true);
        break;
    case Leave::Quit:
        store_->shutDown();
        break;
    case Leave::Seek:
        // Playing on after a seek; kept at the next refresh, not seconds later.
        engine_->time = store_->duration() * 1000 / 2;
        // Called directly so that the test does not depend on when the store's timer next fires.
        store_->refresh();
        break;
    case Leave::End:
        // Moves the clock to the end first, so the store sees a file that ran its full length and
        // not one that broke off at leftAtMs.
        engine_->time = engine_->currentItem()->length;
        engine_->finish();
        break;
    }
}

// A startMs of 0 covers both "no place kept" and "start at the beginning", because the test reads
// the memory with value_or(0).
void TestStoreResume::nextTimeStartsWhereItWasLeft_data()
{
    QTest::addColumn<int>("how");
    QTest::addColumn<qint64>("lengthMs");
    QTest::addColumn<qint64>("leftAtMs");
    QTest::addColumn<qint64>("startMs");

    QTest::newRow("100 s of 3 minutes, stopped") << int(Leave::Stop) << 180'000LL << 100'000LL
                                                 << 100'000LL;
    QTest::newRow("paused") << int(Leave::Pause) << 180'000LL << 100'000LL << 100'000LL;
    QTest::newRow("switched to another file") << int(Leave::Switch) << 180'000LL << 100'000LL
                                              << 100'000LL;
    QTest::newRow("quit") << int(Leave::Quit) << 180'000LL << 100'000LL << 100'000LL;
    // Left at 20 s, but leave() seeks to half the duration: 180 s * 1000 / 2 = 90,000 ms, which is
    // the place expected back.
    QTest::newRow("seeked to the middle") << int(Leave::Seek) << 180'000LL << 20'000LL
                                          << 90'000LL;
    QTest::newRow("in its first 10 s") << int(Leave::Stop) << 180'000LL << 9'000LL << 0LL;
    // 30 s is past the first 10 s and 15 s before the end, so only the short length of the file
    // rules it out.
    QTest::newRow("a file shorter than 60 s") << int(Leave::Stop) << 45'000LL << 30'000LL
                                              << 0LL;
    // 180 s minus 171 s leaves 9 s.
    QTest::newRow("in its last 10 s") << int(Leave::Stop) << 180'000LL << 171'000LL << 0LL;
    // 100 s remain, far more than 10, but 5 % of an hour is 180 s, so the percentage decides here.
    QTest::newRow("in its last 5 %") << int(Leave::Stop) << 3'600'000LL << 3'500'000LL << 0LL;
    QTest::newRow("played to its end") << int(Leave::End) << 180'000LL << 100'000LL << 0LL;
}

void TestStoreResume::nextTimeStartsWhereItWasLeft()
{
    QFETCH(int, how);
    QFETCH(qint64, lengthMs);
    QFETCH(qint64, leftAtMs);
    QFETCH(qint64, startMs);
    const QUrl film = mediaFile(QStringLiteral("película.mkv"));
    const QUrl other = mediaFile(QStringLiteral("otra.mp3"));

    playTo(film, lengthMs, leftAtMs);
    // Nothing is known about the file yet, so the first play must start at 0. Otherwise a later
    // match could come from an earlier place.
    QCOMPARE(startOfCurrent(), 0);
    leave(Leave(how), other);
    // Checked before the restart, to tell a place that was not kept from one that was kept but not
    // used.
    QCOMPARE(keptPosition(film).value_or(0), startMs);

    restartStore();
    store_->add({film}, true);
    QTRY_COMPARE(engine_->mediaUrl(), film);
    QCOMPARE(startOfCurrent(), startMs);
}

void TestStoreResume::aChangedFileStartsFromTheBeginning()
{
    const QUrl film = mediaFile(QStringLiteral("película.mkv"));
    playTo(film, 180'000, 100'000);
    store_->stop();
    // The place is safely on disk before the file changes, so what follows tests the comparison
    // with the file and not a lost write.
    restartStore();
    {
        // Appending "más" adds four bytes in UTF-8, so the size goes from 1000 to 1004. The inner
        // block closes the file, and with it writes the bytes out, before the store looks at it
        // again.
        QFile file(film.toLocalFile());
        QVERIFY(file.open(QIODevice::Append));
        file.write("más");
    }
    store_->add({film}, true);
    QTRY_COMPARE(engine_->mediaUrl(), film);
    QCOMPARE(startOfCurrent(), 0);
}

void TestStoreResume::leftInTheOpeningAfterResumingForgetsThePlace()
{
    const QUrl film = mediaFile(QStringLiteral("película.mkv"));
    playTo(film, 180'000, 100'000);
    store_->stop();
    restartStore();
    playTo(film, 180'000, 100'000);
    QCOMPARE(startOfCurrent(), 100'000);
    // Back to 4 s, inside the first 10 s. The 100 s kept earlier must be erased here: merely not
    // storing the new place would send the next run to the old one.
    store_->seek(4);
    engine_->time = 4'000;
    store_->stop();
    QCOMPARE(keptPosition(film), std::nullopt);
    restartStore();
    store_->add({film}, true);
    QTRY_COMPARE(engine_->mediaUrl(), film);
    QCOMPARE(startOfCurrent(), 0);
}

void TestStoreResume::thePlaceIsKeptEveryFewSecondsWhilePlaying()
{
    const QUrl film = mediaFile(QStringLiteral("película.mkv"));
    playTo(film, 180'000, 100'000);
    // Playing on at the clock's pace: within a few seconds the place on disk follows, with
    // no pause, stop or quit.
    QElapsedTimer clock;
    clock.start();
    const auto playingOn = [&] {
        engine_->time = 100'000 + clock.elapsed();
        // Sets the clock each time the condition is tried, while the waiting macro runs events so
        // the store's timer can tick. 102,000 lies two seconds past the start, so a place kept
        // when playback began does not satisfy it.
        return keptPosition(film).value_or(0) >= 102'000;
    };
    QTRY_VERIFY_WITH_TIMEOUT(playingOn(), 20000);
    QVERIFY(store_->memory()->flush(std::chrono::seconds(10)));
    // As a kill would leave it: the database holds it, nothing more is written.
    MediaMemory other(MediaMemory::defaultFolder());
    // A second memory on the same folder, opened while the first is still in use, can only see
    // what has reached the disk.
    QTRY_VERIFY(other.isLoaded());
    QVERIFY(other.recall(MediaMemory::keyFor(film)).value().positionMs.value_or(0) >= 102'000);

    // Paused, the place is kept once and not again while nothing moves...
    store_->togglePlay();
    // Moved between the request and the report, so the kept 105,000 shows that the place is taken
    // once the pause is confirmed.
    engine_->time = 105'000;
    engine_->report(PlayerState::Paused);
    QCOMPARE(keptPosition(film).value_or(0), 105'000);
    // Created after the pause has been kept, so it counts later changes only. In 3.5 s the store's
    // 200 ms timer has time for about 17 ticks, and none of them may lead to a write.
    QSignalSpy writes(store_->memory(), &MediaMemory::recentFilesChanged);
    QTest::qWait(3500);
    QCOMPARE(writes.size(), 0);
    // ...but a seek while paused is kept at once (a kill now must not lose it).
    store_->seek(150);
    engine_->time = 150'000;
    store_->refresh();
    QCOMPARE(keptPosition(film).value_or(0), 150'000);
}

void TestStoreResume::resumingSaysSoAndStartOverGoesBack()
{
    const QUrl film = mediaFile(QStringLiteral("película.mkv"));
    playTo(film, 180'000, 100'000);
    store_->stop();
    restartStore();

    // Spies belong to one store object, so this one has to be made after restartStore() has
    // replaced it.
    QSignalSpy notices(store_.get(), &PlayerStore::noticeRequested);
    playTo(film, 180'000, 100'000);
    QCOMPARE(startOfCurrent(), 100'000);
    QCOMPARE(notices.size(), 1);
    // 100,000 ms is 100 s, shown as 1:40.
    QCOMPARE(notices.first().first().toString(), QStringLiteral("Reanudando desde 1:40"));

    // Cleared so that the comparison below sees just what startOver() asks for: one jump to 0,
    // without opening the file again.
    engine_->calls.clear();
    store_->startOver();
    QCOMPARE(engine_->calls, QStringList{QStringLiteral("setTime 0")});
    // Forgotten at once: killed now, it would start from the beginning.
    QCOMPARE(keptPosition(film), std::nullopt);
    QCOMPARE(notices.size(), 1);
}

void TestStoreResume::startOverWhileStillOpeningOpensFromTheBeginning()
{
    const QUrl film = mediaFile(QStringLiteral("película.mkv"));
    playTo(film, 180'000, 100'000);
    store_->stop();
    store_->add({film}, true);
    // Waits for the start time and not the URL, because the engine already had this URL from the
    // first play and that check could pass too early.
    QTRY_COMPARE(startOfCurrent(), 100'000);
    const std::uint64_t resumed = engine_->currentSerial();
    store_->startOver();
    // Playing has not been reported for this opening, so startOver() hands the engine the media
    // afresh instead of jumping. The new serial proves it.
    QVERIFY(engine_->currentSerial() != resumed);
    QCOMPARE(startOfCurrent(), 0);
}

void TestStoreResume::withResumeOffNothingNewIsKept_data()
{
    QTest::addColumn<bool>("forThisRunOnly");
    QTest::newRow("the switch") << false;
    QTest::newRow("--no-resume") << true;
}

void TestStoreResume::withResumeOffNothingNewIsKept()
{
    QFETCH(bool, forThisRunOnly);
    const QUrl film = mediaFile(QStringLiteral("película.mkv"));
    playTo(film, 180'000, 100'000);
    store_->stop();
    restartStore();

    if (forThisRunOnly)
        store_->suspendResumeForThisRun();
    else
        store_->setResumeEnabled(false);
    QVERIFY(!store_->resumeEnabled());
    // Resume is off, so the file starts at 0 although 100,000 is still kept.
    playTo(film, 180'000, 0);
    QCOMPARE(startOfCurrent(), 0);
    engine_->time = 150'000;
    store_->stop();
    // Stopping at 150 s neither overwrites nor erases the older place: with resume off the memory
    // of the file stands still.
    QCOMPARE(keptPosition(film).value_or(0), 100'000);

    restartStore();
    // The switch is saved and stays off after the restart. The suspension lasts for one run, so in
    // that row resume is on again, and the expected value equals the flag itself.
    QCOMPARE(store_->resumeEnabled(), forThisRunOnly);
    store_->setResumeEnabled(true);
    store_->add({film}, true);
    QTRY_COMPARE(engine_->mediaUrl(), film);
    QCOMPARE(startOfCurrent(), 100'000);
}

void TestStoreResume::theSwitchIsRemembered()
{
    QVERIFY(store_->resumeEnabled());
    store_->setResumeEnabled(false);
    restartStore();
    QVERIFY(!store_->resumeEnabled());
    store_->setResumeEnabled(true);
    restartStore();
    QVERIFY(store_->resumeEnabled());
}

void TestStoreResume::theFirstStartWaitsForTheMemory()
{
    const QUrl film = mediaFile(QStringLiteral("película.mkv"));
    playTo(film, 180'000, 100'000);
    store_->stop();
    QVERIFY(store_->memory()->flush(std::chrono::seconds(10)));
    // The old store must be gone before the lock is taken, as flock() without LOCK_NB waits for
    // whoever else holds the folder.
    store_.reset();

    // Another Quivera checking the database holds its folder: this memory waits to load.
    const QByteArray folder = QFile::encodeName(MediaMemory::defaultFolder());
    const int lock = ::open(folder.constData(), O_RDONLY | O_DIRECTORY);
    QVERIFY(lock >= 0 && ::flock(lock, LOCK_EX) == 0);
    // Built by hand because startStore() waits for the memory to load, which cannot happen while
    // the lock is held.
    store_ = std::make_unique<PlayerStore>(true, fakePlayerFactory(engine_));
    store_->setMemory(std::make_unique<MediaMemory>(MediaMemory::defaultFolder()));
    store_->add({film}, true);
    QCOMPARE(store_->status(), QStringLiteral("Abriendo…"));
    QTest::qWait(300);
    QVERIFY(!store_->memory()->isLoaded());
    // The store already shows that it is opening, but the engine must not have been given the
    // file: started now, it would begin at 0 because the place is not known yet.
    QVERIFY2(!engine_->calls.join(' ').contains("setMedia"), qPrintable(engine_->calls.join(' ')));
    ::close(lock);
    // Closing the descriptor released the lock. The memory can load, and the waiting file opens at
    // its kept place.
    QTRY_COMPARE(engine_->mediaUrl(), film);
    QCOMPARE(startOfCurrent(), 100'000);
}

void TestStoreResume::recentFilesAreTheFilesThatPlayed()
{
    QSignalSpy changed(store_.get(), &PlayerStore::recentFilesChanged);
    const QUrl a = mediaFile(QStringLiteral("a.mkv"));
    const QUrl b = mediaFile(QStringLiteral("b & c.mkv"));
    const QUrl broken = mediaFile(QStringLiteral("roto.mkv"));
    playTo(a, 180'000, 50'000);
    playTo(b, 180'000, 0);
    // One that never plays is no recent file.
    store_->add({broken}, true);
    QTRY_COMPARE(engine_->mediaUrl(), broken);
    // This file fails before it reports Playing, which is what keeps it out of the list.
    engine_->report(PlayerState::Error);
    QVERIFY(changed.size() > 0);

    const auto names = [this] {
        QStringList names;
        // Adds " @ms" only for files with a place. "a.mkv" was left at 50 s when the next file
        // opened, while "b & c.mkv" was left at 0 and has none.
        for (const RememberedFile& file : store_->recentFiles())
            names << QFileInfo(QFile::decodeName(file.path)).fileName() +
                         (file.memory.positionMs ? QStringLiteral(" @%1").arg(*file.memory.positionMs)
                                                 : QString());
        return names;
    };
    QCOMPARE(names(), (QStringList{"b & c.mkv", "a.mkv @50000"}));
    restartStore();
    QCOMPARE(names(), (QStringList{"b & c.mkv", "a.mkv @50000"}));
    playTo(a, 180'000, 60'000);
    // Playing the file again moves it to the front right away, but the 60 s it is now at has not
    // been kept yet, so the entry still shows 50000.
    QCOMPARE(names().first(), QStringLiteral("a.mkv @50000"));

    // The newest 15.
    for (int i = 0; i < 20; ++i)
        playTo(mediaFile(QStringLiteral("%1.ogg").arg(i)), 180'000, 0);
    // 22 files have played by now: the 20 from the loop and the two before it. The list is cut to
    // its limit from the old end.
    QCOMPARE(store_->recentFiles().size(), PlayerStore::recentFileCount);
    QCOMPARE(names().first(), QStringLiteral("19.ogg"));
}

void TestStoreResume::clearingTheHistoryForgetsEverything()
{
    const QUrl a = mediaFile(QStringLiteral("a.mkv"));
    const QUrl b = mediaFile(QStringLiteral("b.mkv"));
    playTo(a, 180'000, 50'000);
    store_->stop();
    playTo(b, 180'000, 70'000);
    store_->clearHistory();
    QVERIFY(store_->recentFiles().isEmpty());
    // What plays on is not kept again until it is played again.
    engine_->time = 80'000;
    store_->stop();
    QVERIFY(store_->recentFiles().isEmpty());
    restartStore();
    QVERIFY(store_->recentFiles().isEmpty());
    QCOMPARE(keptPosition(a), std::nullopt);

    // Nothing of it is left in the database file either.
    const QString database = MediaMemory::defaultFolder() + QStringLiteral("/quivera.db");
    // The database is closed before its files are read from outside.
    store_.reset();
    // Deleting rows in SQLite can leave their bytes in free pages or in the write-ahead log, so
    // both files are searched as raw bytes. The log may not exist, hence the check on open().
    for (const QString& path : {database, database + "-wal"}) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            QVERIFY2(!file.readAll().contains("a.mkv"), qPrintable(path));
    }
}

void TestStoreResume::theOpenPanelFolderIsRemembered()
{
    QVERIFY(store_->openPanelFolder().isEmpty());
    store_->setOpenPanelFolder(media_->path());
    restartStore();
    QCOMPARE(store_->openPanelFolder(), media_->path());
}

void TestStoreResume::memoryProblemsAreToldOnceSomethingPlays()
{
    // The store from init() still uses this folder, so it has to go before the folder is removed.
    store_.reset();
    const QString folder = MediaMemory::defaultFolder();
    QVERIFY(QDir(folder).removeRecursively());
    QFile blocker(folder);
    QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();

    store_ = std::make_unique<PlayerStore>(true, fakePlayerFactory(engine_));
    // Both spies are attached before setMemory(), so a problem found while loading cannot slip
    // past them.
    QSignalSpy notices(store_.get(), &PlayerStore::noticeRequested);
    QSignalSpy problems(store_.get(), &PlayerStore::memoryProblemChanged);
    store_->setMemory(std::make_unique<MediaMemory>(folder));
    // Loading counts as finished even when the folder cannot be used. Openings wait for it, so a
    // memory that stayed unloaded would block playback.
    QTRY_VERIFY(store_->memory()->isLoaded());
    QVERIFY(store_->memoryProblem().contains(folder));
    QCOMPARE(problems.size(), 1);
    QCOMPARE(notices.size(), 0); // no window may be there to show it yet

    const QUrl film = mediaFile(QStringLiteral("película.mkv"));
    playTo(film, 180'000, 100'000);
    QCOMPARE(notices.size(), 1);
    QCOMPARE(notices.first().first().toString(), store_->memoryProblem());
    store_->stop();
    // The same store goes on without a restart, so the place can only come from what the memory
    // holds in this run, not from disk.
    playTo(film, 180'000, 100'000);
    // Told once; this run still resumes what it played.
    QCOMPARE(startOfCurrent(), 100'000);
    QCOMPARE(notices.size(), 2);
    QCOMPARE(notices.last().first().toString(), QStringLiteral("Reanudando desde 1:40"));
}


// The user's choices for a file outlive the program: speed, audio and subtitle tracks (found
// again by language and title), the subtitle delay. Another file starts with its own.
void TestStoreResume::choicesComeBackWithTheFile_data()
{
    QTest::addColumn<double>("rate");
    QTest::addColumn<int>("audio");
    QTest::addColumn<int>("subtitles"); // -1: off
    QTest::addColumn<qint64>("delayMs");
    QTest::newRow("faster, second audio, subtitles shown later") << 1.5 << 2 << 4 << qint64(300);
    QTest::newRow("slower, subtitles off") << 0.5 << 1 << -1 << qint64(0);
    QTest::newRow("normal speed, earlier subtitles") << 1.0 << 1 << 3 << qint64(-200);
}

void TestStoreResume::choicesComeBackWithTheFile()
{
    QFETCH(double, rate);
    QFETCH(int, audio);
    QFETCH(int, subtitles);
    QFETCH(qint64, delayMs);
    const QList<engine::Track> audioTracks{{1, "spa", ""}, {2, "eng", "Comentarios"}};
    const QList<engine::Track> subtitleTracks{{3, "spa", ""}, {4, "eng", ""}};
    // Like playTo(), but with tracks. On each opening it puts the engine back to audio 1 and
    // subtitles off before reporting, so another selection found afterwards must have been made by
    // the store.
    const auto opens = [&](const QUrl& url) {
        store_->add({url}, true);
        QTRY_COMPARE(engine_->mediaUrl(), url);
        engine_->currentItem()->length = 600'000;
        engine_->currentItem()->stats.decodedVideo = 10;
        engine_->time = 1000;
        engine_->seekable = true;
        engine_->video = QSize(640, 360);
        engine_->audio = audioTracks;
        engine_->subtitles = subtitleTracks;
        engine_->audioId = 1;
        engine_->subtitleId = -1;
        engine_->reportTracks();
        engine_->report(PlayerState::Playing);
        QVERIFY(store_->isPlaying());
    };
    const QUrl film = mediaFile(QStringLiteral("película.mkv"));
    opens(film);
    store_->setRate(rate);
    store_->setAudioTrack(audio);
    store_->setSubtitleTrack(subtitles);
    // A shift is relative. The film starts with a delay of 0, so the shift is also the total
    // expected after the restart.
    store_->shiftSubtitleDelay(delayMs);
    restartStore();

    opens(film);
    // Each choice is checked in the store and in the engine, because restoring the shown value
    // without applying it would leave the two apart.
    QCOMPARE(store_->rate(), rate);
    QCOMPARE(engine_->currentRate, rate);
    QCOMPARE(store_->audioTrack(), audio);
    QCOMPARE(engine_->audioId, audio);
    QCOMPARE(store_->subtitleTrack(), subtitles);
    QCOMPARE(engine_->subtitleId, subtitles);
    QCOMPARE(store_->subtitleDelayMs(), delayMs);
    QCOMPARE(engine_->subtitleDelay, delayMs);

    // A file played for the first time: normal speed, its own tracks.
    opens(mediaFile(QStringLiteral("otra.mkv")));
    // The film's choices were active a moment ago in this same store, so these defaults show that
    // they do not carry over to another file.
    QCOMPARE(store_->rate(), 1.0);
    QCOMPARE(engine_->currentRate, 1.0);
    QCOMPARE(store_->audioTrack(), 1);
    QCOMPARE(store_->subtitleDelayMs(), qint64(0));
}

QTEST_GUILESS_MAIN(TestStoreResume)
#include "tst_storeresume.moc"

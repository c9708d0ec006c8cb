#include "core/playerstore.h"

#include "core/preferencesfile.h"
#include "core/resumerules.h"

#include <cmath>

namespace {

// While playing, the place is kept this often: a program that is killed loses at most this
// much. Paused, it is kept once.
constexpr qint64 keepEveryMs = 3000;
// The time moved this much more than the clock since the place was kept: a seek, kept at once.
constexpr double jumpSeconds = 2;
// The first start waits this long at most for the memory to load (a few milliseconds from a
// healthy disk; a database another program holds locked takes about a second to give up on).
constexpr int memoryWaitBoundMs = 3000;

} // namespace

void PlayerStore::setMemory(std::unique_ptr<MediaMemory> memory)
{
    memory_ = std::move(memory);
    if (!memory_)
        return;
    if (defaults_)
        resumeEnabled_ = defaults_->value(resumeKey).toString() != QLatin1String("false");
    memoryWaitBound_ = new QTimer(this);
    memoryWaitBound_->setSingleShot(true);
    memoryWaitBound_->setInterval(memoryWaitBoundMs);
    connect(memoryWaitBound_, &QTimer::timeout, this, [this] {
        qWarning("Quivera's memory did not load in time; this file starts from the beginning");
        memoryWaitExpired_ = true;
        memoryLoaded();
    });
    connect(memory_.get(), &MediaMemory::loaded, this, &PlayerStore::memoryLoaded);
    if (!trackChoiceSource_)
        setTrackChoiceSource([this](const QUrl& media) { return rememberedChoice(media); });
    connect(this, &PlayerStore::trackChoiceChanged, this, &PlayerStore::keepChoicesOfCurrent);
    connect(memory_.get(), &MediaMemory::recentFilesChanged, this,
            &PlayerStore::recentFilesChanged);
    connect(memory_.get(), &MediaMemory::problemChanged, this,
            &PlayerStore::memoryProblemChanged);
    // Told once something plays: before that there may be no window to show it in.
    connect(memory_.get(), &MediaMemory::noticeRequested, this, [this](const QString& text) {
        if (isPlaying_)
            emit noticeRequested(text);
        else
            untoldNotices_.append(text);
    });
}

void PlayerStore::setResumeEnabled(bool enabled)
{
    resumeEnabled_ = enabled;
    resumeSuspended_ = false;
    if (defaults_ && defaults_->value(resumeKey).toString() != (enabled ? "true" : "false"))
        defaults_->setValue(resumeKey, enabled);
    emit resumeEnabledChanged();
}

void PlayerStore::suspendResumeForThisRun()
{
    resumeSuspended_ = true;
    emit resumeEnabledChanged();
}

QList<RememberedFile> PlayerStore::recentFiles() const
{
    return memory_ ? memory_->recentFiles(recentFileCount) : QList<RememberedFile>();
}

void PlayerStore::clearHistory()
{
    if (!memory_)
        return;
    memory_->forgetAll();
    // What plays now is forgotten too: it is not kept again unless it is played again.
    currentKey_.clear();
}

QString PlayerStore::memoryProblem() const
{
    return memory_ ? memory_->problem() : QString();
}

QString PlayerStore::openPanelFolder() const
{
    if (!defaults_)
        return openPanelFolder_;
    return defaults_->value(openPanelFolderKey).toString();
}

void PlayerStore::setOpenPanelFolder(const QString& folder)
{
    if (folder.isEmpty() || folder == openPanelFolder())
        return;
    openPanelFolder_ = folder;
    if (defaults_)
        defaults_->setValue(openPanelFolderKey, folder);
}

void PlayerStore::startOver()
{
    const QUuid id = playlist_.currentID;
    if (id.isNull())
        return;
    if (currentMedia_ && currentHasPlayed_ && isSeekable_ && duration_ > 0) {
        startedAtMs_ = 0;
        seek(0);
        // Forgotten at once, not at the next keeping: a kill a moment later must not resume.
        keepPlaceOfCurrent();
        return;
    }
    // Still opening (or stopped): open it again from its beginning.
    startFromBeginning_ = true;
    play(id);
}

void PlayerStore::startEngine(const QUrl& url)
{
    currentKey_ = memory_ ? MediaMemory::keyFor(url) : QByteArray();
    currentHasPlayed_ = false;
    keptWhilePaused_ = false;
    startedAtMs_ = 0;
    if (memory_ && !memory_->isLoaded() && !memoryWaitExpired_) {
        // The store's fields say "Abriendo…" already; the engine gets the media once the
        // memory knows where it starts.
        waitingForMemory_ = url;
        clearTracks();
        if (!memoryWaitBound_->isActive())
            memoryWaitBound_->start();
        return;
    }
    waitingForMemory_.reset();

    startAtRememberedRate();
    // The subtitle files that go with it, and the tracks it was left with, once the memory knows.
    engine::MediaOptions options = startTracks(playlist_.currentID, url);
    const bool fromBeginning = std::exchange(startFromBeginning_, false);
    if (resumeActive() && !fromBeginning) {
        if (const std::optional<FileMemory> kept = memory_->recall(currentKey_))
            options.startTimeMs = kept->positionMs.value_or(0);
    }
    startedAtMs_ = options.startTimeMs;
    startTimeSeen_ = false;
    seekWaitClock_.invalidate();
    currentMedia_ = player_->createMedia(url, options);
    player_->setMedia(currentMedia_);
    applyAudioSettings();
    player_->play();
}

void PlayerStore::memoryLoaded()
{
    if (memoryWaitBound_)
        memoryWaitBound_->stop();
    if (const std::optional<QUrl> url = std::exchange(waitingForMemory_, std::nullopt))
        startEngine(*url);
}

void PlayerStore::keepPlaceOfCurrent()
{
    if (!resumeActive() || !currentHasPlayed_ || currentKey_.isEmpty() || !(duration_ > 0))
        return;
    FileMemory kept = memory_->recall(currentKey_).value_or(FileMemory{});
    kept.positionMs = ResumeRules::resumePositionMs(std::llround(elapsed_ * 1000),
                                                    std::llround(duration_ * 1000));
    memory_->remember(currentKey_, kept);
    keptElapsed_ = elapsed_;
    sinceKept_.start();
}

bool PlayerStore::resumeRefusedByEngine()
{
    if (startedAtMs_ <= 0 || errorHandled_ || playlist_.currentID.isNull())
        return false;
    // A place is kept only well before the end: a media that ends there, by its engine's
    // length, was never really played from there (libVLC may even say it played a moment).
    const std::int64_t length = currentMedia_.lengthMs();
    if (length > 0 && startedAtMs_ + ResumeRules::endingMs <= length)
        return false;
    qInfo("The engine would not start this file at %lld ms; it seeks there once it plays",
          static_cast<long long>(startedAtMs_));
    const std::int64_t target = startedAtMs_;
    const bool told = currentHasPlayed_;
    startFromBeginning_ = true;
    play(playlist_.currentID);
    seekOncePlayingMs_ = target;
    resumeAlreadyTold_ = told;
    return true;
}

void PlayerStore::letGoOfCurrentForMemory()
{
    keepPlaceOfCurrent();
    currentKey_.clear();
    currentHasPlayed_ = false;
    startedAtMs_ = 0;
    seekOncePlayingMs_ = 0;
    resumeAlreadyTold_ = false;
    waitingForMemory_.reset();
}

std::int64_t PlayerStore::timeWhileStarting(std::int64_t engineTimeMs)
{
    // libVLC opens a media started part-way, and even reports it playing, with its time still
    // at 0 for a moment: until its time has moved, the place is where it starts.
    if (startedAtMs_ <= 0 || startTimeSeen_)
        return engineTimeMs;
    if (engineTimeMs > 0) {
        startTimeSeen_ = true;
        return engineTimeMs;
    }
    return startedAtMs_;
}

void PlayerStore::followPlaybackForMemory()
{
    if (!memory_ || currentMedia_.isNull())
        return;
    if (isPlaying_) {
        for (const QString& text : std::exchange(untoldNotices_, {}))
            emit noticeRequested(text);
    }
    if (isPlaying_ && !currentHasPlayed_) {
        if (seekOncePlayingMs_ > 0) {
            // Sent there once the engine knows the file is that long (libVLC refines its first
            // guess of an MP3's length within a second of playing); if it never does, the file
            // plays on from the beginning.
            if (!seekWaitClock_.isValid())
                seekWaitClock_.start();
            const bool longEnough = duration_ * 1000 > seekOncePlayingMs_ + ResumeRules::endingMs;
            if (!isSeekable_ || (!longEnough && seekWaitClock_.elapsed() < memoryWaitBoundMs))
                return;
            if (longEnough) {
                startedAtMs_ = seekOncePlayingMs_;
                startTimeSeen_ = true;
                seek(startedAtMs_ / 1000.0);
            } else {
                qInfo("The engine's length of this file stays below where it was left; it plays "
                      "from the beginning");
            }
            seekOncePlayingMs_ = 0;
        }
        currentHasPlayed_ = true;
        keptElapsed_ = elapsed_;
        sinceKept_.start();
        if (!currentKey_.isEmpty())
            memory_->markPlayed(currentKey_);
        if (startedAtMs_ > 0 && !std::exchange(resumeAlreadyTold_, false))
            emit noticeRequested(QStringLiteral("Reanudando desde %1")
                                     .arg(ResumeRules::clockText(startedAtMs_)));
        return;
    }
    if (!currentHasPlayed_)
        return;
    if (isPlaying_) {
        keptWhilePaused_ = false;
        const double clock = sinceKept_.elapsed() / 1000.0;
        if (sinceKept_.elapsed() >= keepEveryMs ||
            std::abs(elapsed_ - keptElapsed_ - clock) > jumpSeconds)
            keepPlaceOfCurrent();
    } else if (player_->state() == engine::PlayerState::Paused &&
               (!keptWhilePaused_ || std::abs(elapsed_ - keptElapsed_) > 1)) {
        // Once on pause, and again after a seek while paused (also one the engine had not
        // carried out yet when the pause came).
        keptWhilePaused_ = true;
        keepPlaceOfCurrent();
    }
}

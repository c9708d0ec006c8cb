#pragma once

// The player's memory of the files it played: where each was left, when it was last played
// (the recent files), and the choices made for it (audio and subtitle track, subtitle delay,
// speed). Kept in one SQLite database, $XDG_STATE_HOME/quivera/quivera.db, readable only by
// the user, holding the newest 1,000 files.
//
// The main thread never waits for the database: it opens and loads on a thread of the memory's
// own, and from then on the main thread answers from what was loaded, and hands every change
// to that thread, which writes it. Until `isLoaded()` (the `loaded` signal), nothing is
// remembered; the signal comes also when the database could not be used, and then the memory
// keeps this run's changes only.
//
// How other features use it (main thread, with the store's `memory()`):
//
//     const QByteArray path = MediaMemory::keyFor(url);
//     FileMemory kept = memory->recall(path).value_or(FileMemory{});
//     kept.rate = 1.5;                // change only what is yours
//     memory->remember(path, kept);   // the other fields stay as they were
//
// A file is known by its path as bytes; a file whose size or modification time changed since
// is another file: `recall` answers nothing for it, and the next `remember` starts it afresh.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>

// What is remembered of one file. Each field is empty until a feature keeps a value in it.
struct FileMemory {
    // Where playback starts next time; empty: from the beginning.
    std::optional<std::int64_t> positionMs;
    // The engine's id of the chosen audio track, and its language and title to find it again.
    std::optional<int> audioTrack;
    QString audioLanguage;
    QString audioTitle;
    // The engine's id of the chosen subtitle track, its language and title; -1: subtitles off.
    std::optional<int> subtitleTrack;
    QString subtitleLanguage;
    QString subtitleTitle;
    // Subtitle files the user attached, as paths.
    QList<QByteArray> subtitleFiles;
    // Subtitles shown this much later (negative: earlier).
    std::optional<std::int64_t> subtitleDelayMs;
    // Playback speed, 1 for normal.
    std::optional<double> rate;

    bool operator==(const FileMemory&) const = default;
};

// One file as the memory keeps it.
struct RememberedFile {
    QByteArray path; // as the file system has it, whatever its encoding
    // The file as it was then: another size or time means another file.
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    // When it last started playing, in milliseconds since the epoch; 0: never.
    std::int64_t lastPlayedMs = 0;
    FileMemory memory;

    bool operator==(const RememberedFile&) const = default;
};

class MediaMemory : public QObject {
    Q_OBJECT
public:
    // How many files are kept; the ones played longest ago go first.
    static constexpr int capacity = 1000;

    // $XDG_STATE_HOME/quivera, or ~/.local/state/quivera when that is not set.
    static QString defaultFolder();
    // The key of a local file: its path as bytes. Empty for anything else.
    static QByteArray keyFor(const QUrl& url);

    // Starts opening the database in `folder` (made when missing) on the memory's thread.
    explicit MediaMemory(const QString& folder, QObject* parent = nullptr);
    // Writes what is still pending, waiting a few seconds at most.
    ~MediaMemory() override;
    MediaMemory(const MediaMemory&) = delete;
    MediaMemory& operator=(const MediaMemory&) = delete;

    bool isLoaded() const { return loaded_; }
    QString databasePath() const;

    // What is remembered of the file at `path`, when it is still the same file; nothing before
    // the memory is loaded. Reads the file's size and time, never the database.
    std::optional<FileMemory> recall(const QByteArray& path) const;
    // Keeps `memory` for the file at `path`, replacing what was kept (the file's size and time
    // with it). A file not yet known joins the recent files as the newest.
    void remember(const QByteArray& path, const FileMemory& memory);
    // The file at `path` started playing now: it becomes the newest recent file.
    void markPlayed(const QByteArray& path);
    // Forgets every file: recent files, positions and choices.
    void forgetAll();

    // The files played most recently, newest first, at most `count`.
    QList<RememberedFile> recentFiles(int count) const;

    // Why changes are not kept between runs, in the user's words; empty while they are.
    const QString& problem() const { return problem_; }

    // Waits until every change made so far is written (or could not be), at most `bound`; true
    // when it is. For tests and the end of the program.
    bool flush(std::chrono::milliseconds bound);

signals:
    void loaded();
    void recentFilesChanged();
    void problemChanged();
    // Something the user should hear of once: the memory could not be kept, or a damaged one
    // was moved aside.
    void noticeRequested(const QString& text);

private:
    struct Channel;
    // The memory's thread: opens the database, then writes the changes as they come.
    static void run(std::shared_ptr<Channel> channel, QByteArray folder);
    void takeLoaded(const QList<RememberedFile>& files, const QString& problem,
                    const QString& notice);
    void takeWriteProblem(const QString& problem);
    void put(const RememberedFile& file, bool isNew);
    void setProblem(const QString& problem);

    QByteArray folder_;
    std::shared_ptr<Channel> channel_;
    std::thread worker_;
    bool loaded_ = false;
    QHash<QByteArray, RememberedFile> files_;
    QString problem_;
};

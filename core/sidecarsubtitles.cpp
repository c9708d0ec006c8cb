/*
 * Predicts which subtitle files libVLC loads by itself with a video, and in what order. loadedWith
 * puts the given files first, then scans the video's folder and the fixed subfolders, gathering in
 * one list the entries whose reduced name is close enough to the video's. That list is filtered by
 * format and sorted twice, by URI and then by match level. Paths stay raw bytes until the results
 * are decoded, and foundBeside repeats the whole scan on each call.
 */
#include "core/sidecarsubtitles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

#include <dirent.h>
#include <sys/stat.h>

namespace SidecarSubtitles {

namespace {

// libVLC 3.0's subtitle extensions (SLAVE_SPU_EXTENSIONS); not "txt".
const QList<QByteArray> libvlcExtensions{
    "aqt", "ass", "cdg", "dks", "idx",  "jss", "mpl2", "mpsub", "pjs",    "psb", "rt", "sami",
    "sbv", "scc", "smi", "srt", "ssa",  "stl", "sub",  "ttml",  "tt", "usf", "vtt", "webvtt"};

// Its default "sub-autodetect-path".
const QList<QByteArray> searchedFolders{"Subtitles", "subtitles", "Subs", "subs"};

// libVLC's match levels; it keeps the ones of at least level 3 ("fuzzy" default).
enum Match { NoMatch = 0, ContainsAtEnd = 2, ContainsWithMore = 3, Exact = 4 };
constexpr int keptFrom = ContainsWithMore;

bool isAsciiAlnum(char c)
{
    // Spelled out because std::isalnum depends on the locale; the bytes of a non-ASCII UTF-8
    // character all fail here.
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

QByteArray withoutExtension(const QByteArray& name)
{
    const qsizetype dot = name.lastIndexOf('.');
    return dot < 0 ? name : name.left(dot);
}

// Lower-case ASCII letters and digits, every run of anything else one blank, none at the ends.
QByteArray trimmed(const QByteArray& name)
{
    QByteArray out;
    bool gap = false;
    for (const char c : name) {
        if (isAsciiAlnum(c)) {
            // The blank is written only once another letter or digit follows, so none ends the
            // name: "Film - (2001)" gives "film 2001".
            if (gap && !out.isEmpty())
                out += ' ';
            gap = false;
            out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        } else {
            gap = true;
        }
    }
    return out;
}

bool hasLibvlcExtension(const QByteArray& name)
{
    const qsizetype dot = name.lastIndexOf('.');
    if (dot < 0)
        return false;
    const QByteArray extension = name.mid(dot + 1).toLower();
    return libvlcExtensions.contains(extension);
}

Match matchOf(const QByteArray& entryName, const QByteArray& videoTrimmed)
{
    const QByteArray entry = trimmed(withoutExtension(entryName));
    if (entry == videoTrimmed)
        return Exact;
    const qsizetype at = entry.indexOf(videoTrimmed);
    if (at < 0)
        return NoMatch;
    // For the video "film", "film.es.srt" leaves " es" and is kept, while "my film.srt" leaves
    // nothing and falls below keptFrom.
    const QByteArray rest = entry.mid(at + videoTrimmed.size());
    return std::any_of(rest.begin(), rest.end(), isAsciiAlnum) ? ContainsWithMore : ContainsAtEnd;
}

// A regular file whose status last changed before `before` (when that is valid).
bool isRegularFile(const QByteArray& path, const QDateTime& before)
{
    struct stat status {};
    if (::stat(path.constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    if (!before.isValid())
        return true;
    // The status time also moves on when a file is renamed or its modification time is set back.
    // It is cut to whole milliseconds, the unit of `before`, and an equal time still counts as
    // there.
    const qint64 changedMs = qint64(status.st_ctim.tv_sec) * 1000 + status.st_ctim.tv_nsec / 1000000;
    return changedMs <= before.toMSecsSinceEpoch();
}

// libVLC's URI for a path (vlc_path2uri): what it sorts the found files by.
QByteArray uriOf(const QByteArray& path)
{
    return "file://" + path.toPercentEncoding("/");
}

struct Found {
    QByteArray path;
    Match match = NoMatch;
};

// Appends to `found`, so calls for several folders add up. `folder` must end in a slash, because
// names are joined to it directly.
void search(const QByteArray& folder, const QByteArray& videoPath,
            const QByteArray& videoTrimmed, const QDateTime& listedAt, QList<Found>& found)
{
    // A folder that is missing or cannot be opened just adds nothing.
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name.startsWith('.') || !hasLibvlcExtension(name))
            continue;
        const Match match = matchOf(name, videoTrimmed);
        if (match < keptFrom)
            continue;
        const QByteArray path = folder + name;
        // A video whose own extension is in the list would otherwise match itself exactly. The
        // file is looked up on disk last, only for names that already fit.
        if (path != videoPath && isRegularFile(path, listedAt))
            found.append({path, match});
    }
    ::closedir(dir);
}

} // namespace

QString languageInName(const QString& path)
{
    const qsizetype last = path.lastIndexOf(QLatin1Char('.'));
    if (last < 0)
        return {};
    // The search covers the whole path, so a dot in a folder name counts too: "/a.b/film.srt"
    // gives "b/film".
    const qsizetype before = path.lastIndexOf(QLatin1Char('.'), last - 1);
    return before < 0 ? QString() : path.mid(before + 1, last - before - 1);
}

QList<Sidecar> loadedWith(const QString& videoPath, const QStringList& givenFiles,
                          const QDateTime& listedAt)
{
    QList<Sidecar> loaded;
    for (const QString& file : givenFiles)
        loaded.append({file, languageInName(file)});

    const QByteArray video = QFile::encodeName(QFileInfo(videoPath).absoluteFilePath());
    // The path is absolute, so there is a slash; `folder` keeps it, as search needs.
    const qsizetype slash = video.lastIndexOf('/');
    const QByteArray folder = video.left(slash + 1);
    const QByteArray videoTrimmed = trimmed(withoutExtension(video.mid(slash + 1)));
    QList<Found> found;
    search(folder, video, videoTrimmed, listedAt, found);
    for (const QByteArray& sub : searchedFolders)
        search(folder + sub + '/', video, videoTrimmed, listedAt, found);

    // A VobSub .sub goes with its .idx; a .cdg only with the exact name.
    QList<Found> kept;
    for (const Found& file : found) {
        const QByteArray lower = file.path.toLower();
        if (lower.endsWith(".sub")) {
            // The stem keeps its dot and folder: "/v/film.sub" is dropped only if "/v/film.idx",
            // in any case, was found as well.
            const QByteArray stem = lower.left(lower.size() - 3);
            const bool hasIndex = std::any_of(found.begin(), found.end(), [&](const Found& other) {
                return other.path.toLower() == stem + "idx";
            });
            if (hasIndex)
                continue;
        }
        if (lower.endsWith(".cdg") && file.match != Exact)
            continue;
        kept.append(file);
    }
    // Alphabetically by URI in the program's collation, then the closer names first, as
    // libVLC sorts them (both sorts of glibc keep the order of equals).
    std::stable_sort(kept.begin(), kept.end(), [](const Found& a, const Found& b) {
        return std::strcoll(uriOf(a.path).constData(), uriOf(b.path).constData()) < 0;
    });
    // Sorted last, the level becomes the main key and the URI order survives within it: "film.srt"
    // comes before "film.en.srt" and "film.es.srt".
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Found& a, const Found& b) { return a.match > b.match; });
    for (const Found& file : kept) {
        const QString path = QFile::decodeName(file.path);
        loaded.append({path, languageInName(path)});
    }
    return loaded;
}

bool foundBeside(const QString& videoPath, const QString& subtitlePath)
{
    // Both sides are made absolute so that a relative path compares equal; links are not resolved.
    const QString wanted = QFileInfo(subtitlePath).absoluteFilePath();
    const QList<Sidecar> found = loadedWith(videoPath);
    return std::any_of(found.begin(), found.end(), [&](const Sidecar& sidecar) {
        return QFileInfo(sidecar.path).absoluteFilePath() == wanted;
    });
}

} // namespace SidecarSubtitles

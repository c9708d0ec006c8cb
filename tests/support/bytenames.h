#pragma once

#include "support/testmedia.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QUrl>

#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

// File names that are not UTF-8, as old Windows disks, zip archives and cameras leave them, and
// a few valid ones that look like them. Paths on Linux are bytes: these files can only be made,
// named and checked as bytes (QString would turn every stray byte into U+FFFD). Made at test
// time from the generated test media; nothing of it is ever committed.
namespace bytenames {

struct Name {
    QString label;   // for the test row
    QByteArray path; // relative to the folder the corpus is made in; may name a folder first
    QString media;   // the test media it is a copy of
    QString shown;   // how the program shows its file name
    bool video = false;
};

// Careful with "\x" escapes: C++ takes every hex digit that follows ("\xafb" is one char).
inline QList<Name> corpus()
{
    const QChar r(QChar::ReplacementCharacter);
    return {
        {QStringLiteral("Latin-1 accent"), "canci\xf3n.mp3", QStringLiteral("audio.mp3"),
         QStringLiteral("canci%1n.mp3").arg(r), false},
        {QStringLiteral("two bytes that are no text"), "bad\xff\xfe.mp4",
         QStringLiteral("video.mp4"), QStringLiteral("bad%1%1.mp4").arg(r), true},
        {QStringLiteral("lone continuation byte"), "clip\x80.mkv", QStringLiteral("video.mkv"),
         QStringLiteral("clip%1.mkv").arg(r), true},
        {QStringLiteral("sequence cut short"), "canci\xc3.ogg", QStringLiteral("audio.ogg"),
         QStringLiteral("canci%1.ogg").arg(r), false},
        {QStringLiteral("overlong slash"),
         "a\xc0\xaf"
         "b.mp3",
         QStringLiteral("audio.mp3"), QStringLiteral("a%1%1b.mp3").arg(r), false},
        {QStringLiteral("UTF-16 surrogate"), "s\xed\xa0\x80.webm", QStringLiteral("video.webm"),
         QStringLiteral("s%1%1%1.webm").arg(r), true},
        {QStringLiteral("percent, hash and a stray byte"), "100%\xff #1 ?.mp3",
         QStringLiteral("audio.mp3"), QStringLiteral("100%%1 #1 ?.mp3").arg(r), false},
        {QStringLiteral("in a folder whose name is no text"), "carpeta\xe9/clip.mp4",
         QStringLiteral("video.mp4"), QStringLiteral("clip.mp4"), true},
        // Valid names that a careless decoder would turn into the ones above.
        {QStringLiteral("an escape spelled out"), "literal%FF.mp3", QStringLiteral("audio.mp3"),
         QStringLiteral("literal%FF.mp3"), false},
        {QStringLiteral("a real replacement character"), "real\xef\xbf\xbd.mp3",
         QStringLiteral("audio.mp3"), QStringLiteral("real%1.mp3").arg(r), false},
    };
}

// Two files whose names read the same ("gemelo?.mkv") but are different bytes: one a video,
// one only sound. Playing each must play that one.
inline QList<Name> twins()
{
    const QString shown = QStringLiteral("gemelo%1.mkv").arg(QChar(QChar::ReplacementCharacter));
    return {
        {QStringLiteral("twin with video"), "gemelo\xe9.mkv", QStringLiteral("video.mkv"), shown,
         true},
        {QStringLiteral("twin with sound only"), "gemelo\xe8.mkv", QStringLiteral("audio.ogg"),
         shown, false},
    };
}

inline QByteArray joined(const QByteArray& folder, const QByteArray& relative)
{
    return folder.endsWith('/') ? folder + relative : folder + '/' + relative;
}

// Copies the name's media to `folder`/path (making its folder); answers the file's full path,
// or nothing when it could not be made.
inline QByteArray make(const QByteArray& folder, const Name& name)
{
    const QByteArray path = joined(folder, name.path);
    const qsizetype slash = path.lastIndexOf('/');
    if (::mkdir(path.left(slash).constData(), 0700) != 0 && errno != EEXIST)
        return {};
    QFile source(testMediaPath(name.media));
    if (!source.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = source.readAll();
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return {};
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    return ::close(fd) == 0 && written ? path : QByteArray();
}

// The URL a file manager puts in a drag or a D-Bus call for those bytes: every byte that is
// not a plain character percent-encoded.
inline QUrl urlOf(const QByteArray& path)
{
    return QUrl::fromEncoded("file://" + path.toPercentEncoding("/"), QUrl::StrictMode);
}

// The bytes of a local file URL's path, however it was encoded.
inline QByteArray bytesOf(const QUrl& url)
{
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
}

// A temporary folder for such files. QTemporaryDir cannot remove them: Qt's directory listings
// leave out every name that is not UTF-8.
class Folder {
public:
    bool isValid() const { return dir_.isValid(); }
    QString path() const { return dir_.path(); }
    QByteArray bytes() const { return QFile::encodeName(dir_.path()); }
    ~Folder()
    {
        if (dir_.isValid())
            ::nftw(bytes().constData(), &removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    }

private:
    static int removeEntry(const char* path, const struct stat*, int, struct FTW*)
    {
        ::chmod(path, 0700);
        ::remove(path);
        return 0;
    }
    QTemporaryDir dir_;
};

} // namespace bytenames

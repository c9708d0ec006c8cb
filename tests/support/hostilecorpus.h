#pragma once

#include "support/testmedia.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QRandomGenerator>
#include <QString>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

// Files that users throw at a player, made at test time in `folder` from the generated test
// media (damaged copies, odd names, things that are no media file at all). Nothing of it is
// ever committed.
namespace hostile {

// What the program must do with a file.
enum class Expect {
    Refused, // `add` takes nothing and says there are no local files
    Plays,   // a sound file: it plays
    Fails,   // no media: "No se pudo reproducir" with one message
    Either,  // damaged: it plays (as far as it can) or fails with one message
};

struct File {
    QString label; // for the test row
    QString path;
    Expect expect;
};

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Inverts `count` bytes from `offset` on.
inline QByteArray flipped(QByteArray bytes, qsizetype offset, qsizetype count)
{
    for (qsizetype i = offset; i < offset + count && i < bytes.size(); ++i)
        bytes[i] = char(~bytes.at(i));
    return bytes;
}

// Builds the corpus; an empty list when a file could not be made (the caller fails).
inline QList<File> make(const QString& folder)
{
    QList<File> files;
    bool ok = true;
    const QDir dir(folder);
    const auto add = [&](const QString& label, const QString& name, Expect expect,
                         const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        ok = writeAll(path, bytes) && ok;
        files.append({label, path, expect});
    };

    // Broken downloads: the first 1, 10 and 50 % of a file, and damaged bytes in the header
    // (the container's own description) and in the middle (inside the coded data).
    for (const QString& source :
         {QStringLiteral("video.mp4"), QStringLiteral("video.mkv"), QStringLiteral("audio.mp3")}) {
        const QByteArray whole = readAll(testMediaPath(source));
        ok = !whole.isEmpty() && ok;
        const QString stem = QFileInfo(source).completeBaseName();
        const QString suffix = QFileInfo(source).suffix();
        for (const int percent : {1, 10, 50})
            add(QStringLiteral("%1 cut to %2 %").arg(source).arg(percent),
                QStringLiteral("%1-%2pc.%3").arg(stem).arg(percent).arg(suffix), Expect::Either,
                whole.left(whole.size() * percent / 100));
        add(QStringLiteral("%1 with its header flipped").arg(source),
            QStringLiteral("%1-header.%2").arg(stem, suffix), Expect::Either,
            flipped(whole, 4, 32));
        add(QStringLiteral("%1 flipped in the middle").arg(source),
            QStringLiteral("%1-middle.%2").arg(stem, suffix), Expect::Either,
            flipped(whole, whole.size() / 2, 64));
    }

    // Sound files under a wrong extension. libVLC trusts an .mp3 extension and hands the file
    // to its MPEG audio reader, which finds no frame in Matroska: that one may fail.
    add(QStringLiteral("video under .mp3"), QStringLiteral("pelicula.mp3"), Expect::Either,
        readAll(testMediaPath(QStringLiteral("video.mkv"))));
    add(QStringLiteral("audio under .mp4"), QStringLiteral("cancion.mp4"), Expect::Plays,
        readAll(testMediaPath(QStringLiteral("audio.ogg"))));

    // No media at all.
    add(QStringLiteral("zero bytes"), QStringLiteral("vacio.mp4"), Expect::Fails, {});
    QByteArray noise(64 * 1024, Qt::Uninitialized);
    QRandomGenerator random(20241217);
    random.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    add(QStringLiteral("random bytes"), QStringLiteral("ruido.mkv"), Expect::Fails, noise);

    // Names that a command line, a URL or a careless quote would mangle.
    const QByteArray song = readAll(testMediaPath(QStringLiteral("audio.mp3")));
    const QByteArray clip = readAll(testMediaPath(QStringLiteral("video.mp4")));
    add(QStringLiteral("250-character name"), QString(246, QLatin1Char('n')) + ".mp3",
        Expect::Plays, song);
    add(QStringLiteral("quotes"), QStringLiteral("comillas \"dobles\" y 'simples'.mp3"),
        Expect::Plays, song);
    add(QStringLiteral("leading dash"), QStringLiteral("-guion.mp4"), Expect::Plays, clip);
    add(QStringLiteral("double dash"), QStringLiteral("--version.mp3"), Expect::Plays, song);
    add(QStringLiteral("accents"), QStringLiteral("canción ñandú – Öl.mp3"), Expect::Plays, song);
    add(QStringLiteral("spaces"), QStringLiteral("  con   espacios  .mp4"), Expect::Plays, clip);
    add(QStringLiteral("newline"), QStringLiteral("primera\nsegunda.mp3"), Expect::Plays, song);
    add(QStringLiteral("percent and hash"), QStringLiteral("100%25 #1 ?a=b.mp3"), Expect::Plays,
        song);

#ifdef Q_OS_UNIX
    const auto encoded = [&](const QString& name) { return QFile::encodeName(dir.filePath(name)); };
    // Links: one to a media file, one to nothing.
    ok = ::symlink(QFile::encodeName(testMediaPath(QStringLiteral("video.mp4"))).constData(),
                   encoded(QStringLiteral("enlace.mp4")).constData()) == 0 &&
         ok;
    files.append({QStringLiteral("link to a video"), dir.filePath(QStringLiteral("enlace.mp4")),
                  Expect::Plays});
    ok = ::symlink(encoded(QStringLiteral("no-existe.mp4")).constData(),
                   encoded(QStringLiteral("roto.mp4")).constData()) == 0 &&
         ok;
    files.append({QStringLiteral("dangling link"), dir.filePath(QStringLiteral("roto.mp4")),
                  Expect::Refused});
    // Opening a FIFO waits for a writer.
    ok = ::mkfifo(encoded(QStringLiteral("tuberia.mp4")).constData(), 0600) == 0 && ok;
    files.append(
        {QStringLiteral("FIFO"), dir.filePath(QStringLiteral("tuberia.mp4")), Expect::Refused});
#endif
    ok = dir.mkdir(QStringLiteral("carpeta.mkv")) && ok;
    files.append({QStringLiteral("folder named like a video"),
                  dir.filePath(QStringLiteral("carpeta.mkv")), Expect::Refused});

    // A file its owner may not read (see readsObeyPermissions()).
    add(QStringLiteral("unreadable"), QStringLiteral("sin permiso.mp4"), Expect::Fails, clip);
    ok = QFile::setPermissions(files.last().path, QFileDevice::Permissions()) && ok;

    return ok ? files : QList<File>{};
}

} // namespace hostile

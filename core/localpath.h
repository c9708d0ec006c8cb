#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// Local paths as the system gives them: bytes. A name that is not UTF-8 (Latin-1 names from old
// disks, archives and cameras) cannot live in a QString: Qt turns each stray byte into U+FFFD,
// and that path names no file. A file URL keeps the bytes (QUrl leaves a percent-escape that
// is no UTF-8 as it is), so the program carries local files as URLs and turns them back into
// bytes only where a file is looked at or opened.
namespace LocalPath {

// The file URL of a path given as bytes; a relative path is taken from the current folder.
// A path that is UTF-8 gives the same URL as QUrl::fromLocalFile.
QUrl toUrl(const QByteArray& path);

// The bytes of a local file URL's path, whatever escapes it was written with; nothing for a
// URL that is not a local file.
QByteArray fromUrl(const QUrl& url);

// What is there, following links, without opening it (so nothing ever waits).
bool exists(const QUrl& url);
bool isRegularFile(const QUrl& url);

// The file name for a report that must not lose a byte: the name itself when it is UTF-8;
// otherwise every byte that is not text as %XX, and "%" itself as %25.
QString reportName(const QUrl& url);

} // namespace LocalPath

#pragma once

#include <QUrl>

// Permission to read a file the user chose. On this platform a request only checks that the
// file can be opened for reading; every granted request is released once.
namespace FileAccess {
bool request(const QUrl& fileUrl);
void release(const QUrl& fileUrl);
} // namespace FileAccess

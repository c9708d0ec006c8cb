/*
 * Carries path bytes through file URLs as percent-escapes, so that bytes that are not UTF-8
 * survive. toUrl() and fromUrl() are the two directions, and the lookups pass the bytes from
 * fromUrl() to stat(). isUtf8() decides whether toUrl() and reportName() can go through a QString
 * or must escape.
 */
#include "core/localpath.h"

#include <QStringDecoder>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace LocalPath {

namespace {

bool isUtf8(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder runs only when its result becomes a QString, so hasError() means nothing before
    // this line.
    [[maybe_unused]] const QString text = utf8(bytes);
    return !utf8.hasError();
}

QByteArray currentFolder()
{
    QByteArray folder(4096, Qt::Uninitialized);
    // A path too long for the buffer doubles it (4096, then 8192) and tries again; any other
    // failure falls back to the root.
    while (!::getcwd(folder.data(), size_t(folder.size()))) {
        if (errno != ERANGE)
            return "/";
        folder.resize(folder.size() * 2);
    }
    folder.truncate(qstrlen(folder.constData()));
    return folder;
}

bool statOf(const QUrl& url, struct stat* status)
{
    const QByteArray path = fromUrl(url);
    return !path.isEmpty() && ::stat(path.constData(), status) == 0;
}

} // namespace

QUrl toUrl(const QByteArray& path)
{
    QByteArray absolute = path;
    if (!absolute.startsWith('/')) {
        const QByteArray folder = currentFolder();
        absolute = folder.endsWith('/') ? folder + path : folder + '/' + path;
    }
    if (isUtf8(absolute))
        return QUrl::fromLocalFile(QString::fromUtf8(absolute));
    // Only "/" stays bare among the reserved characters: a Latin-1 "é" (byte E9) becomes %E9, and
    // a "%" in the name becomes %25.
    return QUrl::fromEncoded("file://" + absolute.toPercentEncoding("/"), QUrl::StrictMode);
}

QByteArray fromUrl(const QUrl& url)
{
    if (!url.isLocalFile())
        return {};
    // Taken fully encoded, the path is plain ASCII, and undoing the escapes gives back the exact
    // bytes, %E9 as E9.
    const QByteArray path =
        QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    // As QUrl::toLocalFile: a host names a share.
    const QString host = url.host();
    if (!host.isEmpty() && host != QLatin1String("localhost"))
        return "//" + host.toUtf8() + path;
    return path;
}

bool exists(const QUrl& url)
{
    struct stat status {};
    return statOf(url, &status);
}

bool isRegularFile(const QUrl& url)
{
    struct stat status {};
    return statOf(url, &status) && S_ISREG(status.st_mode);
}

QString reportName(const QUrl& url)
{
    if (!url.isLocalFile())
        return url.fileName(QUrl::FullyDecoded);
    const QByteArray path = fromUrl(url);
    const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
    if (isUtf8(name))
        return QString::fromUtf8(name);
    QString text;
    // Takes one UTF-8 sequence at a time, its length told by the first byte. In "50%" followed by
    // byte E9, "5" and "0" are copied, "%" becomes %25, and E9 asks for three bytes but has one,
    // so the result is "50%25%E9". A byte that cannot start a sequence has length 0 and must take
    // the escape branch, or the loop would not advance.
    for (qsizetype at = 0; at < name.size();) {
        const uchar lead = uchar(name.at(at));
        const qsizetype length = lead < 0x80                    ? 1
                                 : lead >= 0xC2 && lead <= 0xDF ? 2
                                 : lead >= 0xE0 && lead <= 0xEF ? 3
                                 : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                                : 0;
        const QByteArray sequence = name.mid(at, length);
        if (length > 0 && lead != '%' && sequence.size() == length && isUtf8(sequence)) {
            text += QString::fromUtf8(sequence);
            at += length;
        } else {
            text += QLatin1Char('%') +
                    QString::number(lead, 16).rightJustified(2, QLatin1Char('0')).toUpper();
            ++at;
        }
    }
    return text;
}

} // namespace LocalPath

#include "core/subtitlefiles.h"

#include "core/localpath.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SubtitleFiles {

namespace {

// Far beyond any subtitle file (a film's SubRip is about 100 KB; ASS with embedded fonts a few
// MB), small enough that nothing is asked to parse a 50 MB file by mistake.
constexpr qint64 largestFile = 20 * 1000 * 1000;
constexpr qsizetype headLength = 64 * 1024;

QString cannotLoad(const QUrl& file, const QString& reason)
{
    return QStringLiteral("No se pueden cargar los subtítulos de «%1»: %2")
        .arg(file.fileName(), reason);
}

// The text of the file's first bytes, as libVLC will read it: UTF-16 and UTF-8 by their
// byte-order marks, UTF-8 when it is valid, Windows-1252 (Latin-1 here) otherwise. Nothing
// when the bytes are no text.
std::optional<QString> textOf(const QByteArray& head)
{
    if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF")) {
        QStringDecoder utf16(head.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE
                                                         : QStringDecoder::Utf16BE);
        const QString text = utf16(head.mid(2));
        return text.contains(QChar::Null) ? std::nullopt : std::optional<QString>(text);
    }
    const QByteArray bytes = head.startsWith("\xEF\xBB\xBF") ? head.mid(3) : head;
    // Text files hold no NUL byte and few control characters; UTF-16 without its mark is
    // half NUL bytes, and libVLC shows nothing of it.
    qsizetype controls = 0;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == 0)
            return std::nullopt;
        if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r' && byte != '\f')
            ++controls;
    }
    if (controls * 100 > bytes.size())
        return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    // A file cut inside a character at the end of the head is still UTF-8.
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes);
}

// Whether the text has the marks of its format.
bool looksLikeSubtitles(const QString& text, const QString& extension)
{
    static const QRegularExpression microDvd(QStringLiteral("\\{\\d+\\}\\{\\d*\\}"));
    static const QRegularExpression subViewer(
        QStringLiteral("\\d{1,2}:\\d{2}:\\d{2}[.,]\\d{2},\\d{1,2}:\\d{2}:\\d{2}[.,]\\d{2}"));
    const bool timing = text.contains(QLatin1String("-->"));
    if (extension == QLatin1String("srt") || extension == QLatin1String("vtt"))
        return timing;
    if (extension == QLatin1String("ass") || extension == QLatin1String("ssa"))
        return text.contains(QLatin1String("[Script Info]"), Qt::CaseInsensitive) ||
               text.contains(QLatin1String("Dialogue:"), Qt::CaseInsensitive);
    return timing || text.contains(microDvd) || text.contains(subViewer) ||
           text.contains(QLatin1String("[INFORMATION]"), Qt::CaseInsensitive);
}

} // namespace

const QStringList& extensions()
{
    static const QStringList list{QStringLiteral("srt"), QStringLiteral("ass"),
                                  QStringLiteral("ssa"), QStringLiteral("vtt"),
                                  QStringLiteral("sub")};
    return list;
}

QString nameFilter()
{
    QStringList patterns;
    for (const QString& extension : extensions())
        patterns.append(QStringLiteral("*.") + extension);
    return QStringLiteral("Subtítulos (%1)").arg(patterns.join(QLatin1Char(' ')));
}

bool isSubtitleFile(const QUrl& url)
{
    return url.isLocalFile() &&
           extensions().contains(QFileInfo(url.fileName()).suffix().toLower());
}

bool isNamedAfter(const QUrl& subtitle, const QUrl& video)
{
    const QString subtitleStem = QFileInfo(subtitle.fileName()).completeBaseName();
    const QString videoStem = QFileInfo(video.fileName()).completeBaseName();
    if (videoStem.isEmpty())
        return false;
    return subtitleStem.compare(videoStem, Qt::CaseInsensitive) == 0 ||
           subtitleStem.startsWith(videoStem + QLatin1Char('.'), Qt::CaseInsensitive);
}

QString problemWith(const QUrl& file)
{
    if (!file.isLocalFile())
        return cannotLoad(file, QStringLiteral("no es un archivo de este equipo."));
    // The path's own bytes: a name that is no UTF-8 still names its file.
    const QByteArray path = LocalPath::fromUrl(file);
    struct stat status {};
    if (::stat(path.constData(), &status) != 0) {
        return cannotLoad(file, errno == EACCES
                                    ? QStringLiteral("no tienes permiso para abrirlo.")
                                    : QStringLiteral("el archivo no existe."));
    }
    // Opening a FIFO would wait for a writer, a device could be read forever.
    if (!S_ISREG(status.st_mode))
        return cannotLoad(file, QStringLiteral("no es un archivo normal, sino una carpeta, una "
                                               "tubería o un dispositivo."));
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return cannotLoad(file, errno == EACCES ? QStringLiteral("no tienes permiso para leerlo.")
                                                : QStringLiteral("no se puede leer."));
    }
    QByteArray head;
    struct stat opened {};
    const bool regular = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode);
    if (regular && opened.st_size > 0 && opened.st_size <= largestFile) {
        head.resize(std::min<qint64>(opened.st_size, headLength));
        qsizetype got = 0;
        while (got < head.size()) {
            const ssize_t n = ::read(fd, head.data() + got, static_cast<size_t>(head.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += n;
        }
        head.truncate(got);
    }
    ::close(fd);
    if (!regular)
        return cannotLoad(file, QStringLiteral("no es un archivo normal, sino una carpeta, una "
                                               "tubería o un dispositivo."));
    if (opened.st_size == 0)
        return cannotLoad(file, QStringLiteral("el archivo está vacío."));
    if (opened.st_size > largestFile)
        return cannotLoad(file, QStringLiteral("ocupa más de 20 MB, demasiado para un archivo "
                                               "de subtítulos."));
    if (head.isEmpty())
        return cannotLoad(file, QStringLiteral("no se puede leer."));
    const std::optional<QString> text = textOf(head);
    if (!text)
        return cannotLoad(file, QStringLiteral("no es un archivo de texto."));
    if (!looksLikeSubtitles(*text, QFileInfo(file.fileName()).suffix().toLower()))
        return cannotLoad(file, QStringLiteral("no contiene subtítulos en un formato que Quivera "
                                               "conozca (SubRip, ASS, SSA, WebVTT o SUB)."));
    return {};
}

QString identity(const QUrl& file)
{
    const QFileInfo info(file.toLocalFile());
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

} // namespace SubtitleFiles

/*
 * Reads the program's argument list and answers questions about it; nothing is kept between calls.
 * One scanner walks the list once, taking option values by position, and sorts the rest into known
 * options, unknown options and files. The file and subtitle functions scan decoded text but then
 * go back to the raw bytes at the same index, so the two lists must stay parallel. The start-up
 * answer and the yes-or-no questions about verbose output and resuming look at the scanned options
 * instead.
 */
#include "app/commandline.h"

#include "core/localpath.h"
#include "diagnostics/diagnosticsoptions.h"

#include <QFile>

namespace {

const QString helpOption = QStringLiteral("--help");
const QString versionOption = QStringLiteral("--version");
const QString endOfOptions = QStringLiteral("--");
const QString noResumeOption = QStringLiteral("--no-resume");
// "--sub-file=RUTA", or "--sub-file RUTA" like the other options' values.
const QString subFileOption = QStringLiteral("--sub-file");
const QString subFilePrefix = QStringLiteral("--sub-file=");

// How many values follow a known option; nothing for an unknown one.
std::optional<qsizetype> optionValueCount(const QString& option)
{
    // Equality matches only the bare form here; "--sub-file=a.srt" falls through to the prefix
    // test.
    if (option == DiagnosticsOptions::verifyOpen || option == subFileOption)
        return 1;
    // Strictly longer than the prefix: "--sub-file=" with nothing after it ends up as an unknown
    // option. With a value it needs no further argument, hence 0.
    if (option.size() > subFilePrefix.size() && option.startsWith(subFilePrefix))
        return 0;
    if (option == DiagnosticsOptions::selfTest)
        return 2;
    if (option == DiagnosticsOptions::noWindowTests || option == helpOption ||
        option == versionOption || option == verboseOption || option == noResumeOption)
        return 0;
    // Distinct from 0, which means a known option that stands alone.
    return std::nullopt;
}

// A path's bytes are kept as they are, also those that are no UTF-8 (see core/localpath.h).
QUrl fileUrlFor(const QByteArray& argument)
{
    if (!argument.toLower().startsWith("file:"))
        return LocalPath::toUrl(argument);
    // Decoding replaces invalid bytes, so text that encodes back to the same bytes was valid UTF-8
    // and lost nothing.
    if (QString text = QString::fromUtf8(argument); text.toUtf8() == argument)
        return QUrl(text);
    // A URI should be ASCII; the bytes that are not are escaped as they are.
    QByteArray escaped;
    for (const char byte : argument) {
        // The cast matters where char is signed: byte 0xE9 would be negative and pass as ASCII.
        // Here it becomes "%E9". A "%" already in the URI is ASCII and is copied, so existing
        // escapes are not escaped twice.
        if (uchar(byte) < 0x80)
            escaped += byte;
        else
            escaped += '%' + QByteArray::number(uchar(byte), 16).rightJustified(2, '0').toUpper();
    }
    return QUrl(QString::fromLatin1(escaped));
}

// Files and subtitles are held as indices into the scanned list, counting the program name at 0,
// so that a caller can fetch the undecoded argument.
struct ScannedArguments {
    QStringList options;       // known options, without their values
    QStringList unknown;       // unknown options, in order
    QList<qsizetype> files;    // where the file arguments are
    // Where the values of --sub-file are: the argument, and where the value starts in it.
    QList<std::pair<qsizetype, qsizetype>> subtitles;
};

// For {"quivera", "--sub-file", "a.srt", "b.mp4"} this gives the option "--sub-file", the subtitle
// position {2, 0} and the file index 3.
ScannedArguments scan(const QStringList& arguments)
{
    ScannedArguments scanned;
    bool optionsEnded = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument.isEmpty())
            continue;
        // Only the first "--" is dropped; a second one is a file. One that stands where an option
        // expects a value never gets here.
        if (!optionsEnded && argument == endOfOptions) {
            optionsEnded = true;
            continue;
        }
        // A lone "-" also lands here and counts as unknown.
        if (!optionsEnded && argument.startsWith(QLatin1Char('-'))) {
            if (const std::optional<qsizetype> values = optionValueCount(argument)) {
                scanned.options.append(argument);
                // "--sub-file=a.srt" stores its own index and 11, the length of the prefix; the
                // two-argument form stores the next index and 0, or nothing when it comes last.
                if (argument.startsWith(subFilePrefix))
                    scanned.subtitles.append({i, subFilePrefix.size()});
                else if (argument == subFileOption && i + 1 < arguments.size())
                    scanned.subtitles.append({i + 1, 0});
                // Steps over the values unread. With "--self-test" at the end this passes the end
                // of the list, which simply ends the loop.
                i += *values;
            } else {
                scanned.unknown.append(argument);
            }
            continue;
        }
        scanned.files.append(i);
    }
    return scanned;
}

QList<QByteArray> encoded(const QStringList& arguments)
{
    QList<QByteArray> bytes;
    bytes.reserve(arguments.size());
    for (const QString& argument : arguments)
        bytes.append(QFile::encodeName(argument));
    return bytes;
}

// Options are ASCII: text that lost a stray byte still tells them from files.
ScannedArguments scanBytes(const QList<QByteArray>& arguments)
{
    // One text for each argument, empty ones included: leaving any out would shift the indices
    // that callers apply to the bytes.
    QStringList text;
    text.reserve(arguments.size());
    for (const QByteArray& argument : arguments)
        text.append(QString::fromLocal8Bit(argument));
    return scan(text);
}

} // namespace

QList<QUrl> fileArguments(const QStringList& arguments)
{
    return fileArguments(encoded(arguments));
}

QList<QUrl> fileArguments(const QList<QByteArray>& arguments)
{
    QList<QUrl> files;
    for (const qsizetype at : scanBytes(arguments).files)
        files.append(fileUrlFor(arguments.at(at)));
    return files;
}

QList<QUrl> subtitleArguments(const QStringList& arguments)
{
    return subtitleArguments(encoded(arguments));
}

QList<QUrl> subtitleArguments(const QList<QByteArray>& arguments)
{
    QList<QUrl> files;
    for (const auto& [at, from] : scanBytes(arguments).subtitles) {
        // An offset of 0 keeps the whole argument, 11 cuts the prefix off. An empty value names no
        // file and is dropped.
        if (const QByteArray value = arguments.at(at).mid(from); !value.isEmpty())
            files.append(fileUrlFor(value));
    }
    return files;
}

// Only the first unknown option is named, on standard error. Since scan stops looking for options
// at "--", "quivera -- --help" starts the program with a file called "--help".
std::optional<CommandLineAnswer> answerWithoutStarting(const QStringList& arguments)
{
    const ScannedArguments scanned = scan(arguments);
    if (!scanned.unknown.isEmpty()) {
        return CommandLineAnswer{
            2, {},
            QStringLiteral("quivera: opción desconocida «%1». Prueba «quivera --help» para ver "
                           "las opciones.\n")
                .arg(scanned.unknown.first())};
    }
    if (scanned.options.contains(helpOption))
        return CommandLineAnswer{0, usageText(), {}};
    if (scanned.options.contains(versionOption))
        return CommandLineAnswer{0, QStringLiteral("Quivera " QUIVERA_VERSION "\n"), {}};
    return std::nullopt;
}

// Nothing ties this text to optionValueCount: a new option has to be added in both places.
QString usageText()
{
    return QStringLiteral(
        "Uso: quivera [OPCIONES] [ARCHIVO…]\n"
        "\n"
        "Reproduce los archivos de audio y vídeo indicados, uno tras otro. Si Quivera ya está\n"
        "abierto, los añade a su lista.\n"
        "\n"
        "Argumentos:\n"
        "  ARCHIVO                       ruta o URI file:// de un archivo de audio o vídeo\n"
        "\n"
        "Opciones:\n"
        "  --help                        muestra esta ayuda y termina\n"
        "  --version                     muestra la versión y termina\n"
        "  --verbose                     muestra en el terminal todos los mensajes del motor\n"
        "                                de reproducción (sin ella, solo sus errores)\n"
        "  --no-resume                   esta vez, todo empieza desde el principio y no se\n"
        "                                guarda dónde te quedas\n"
        "  --self-test MUESTRAS INFORME  reproduce cada archivo de la carpeta MUESTRAS, prueba\n"
        "                                los controles y escribe un informe JSON en INFORME\n"
        "  --no-window-tests             con --self-test, omite las pruebas de pantalla\n"
        "                                completa\n"
        "  --verify-open RESULTADO       comprueba que los archivos indicados se añaden y se\n"
        "                                reproducen, y escribe el resultado JSON en RESULTADO\n"
        "  --sub-file=RUTA               añade el archivo de subtítulos RUTA al primer vídeo\n"
        "                                indicado y lo muestra\n"
        "  --                            lo que sigue son archivos, aunque empiecen por «-»\n");
}

// The count picks the wording: 0, 1 and 3 give "se abre otra ventana", "se abre 1 archivo en otra
// ventana" and "se abren 3 archivos en otra ventana".
QString handOverFailureText(qsizetype files)
{
    const QString opened = files == 0 ? QStringLiteral("se abre otra ventana")
                           : files == 1
                               ? QStringLiteral("se abre 1 archivo en otra ventana")
                               : QStringLiteral("se abren %1 archivos en otra ventana").arg(files);
    return QStringLiteral("quivera: Quivera ya está abierto pero no respondió a tiempo; %1.\n")
        .arg(opened);
}

// Searches the plain list instead of scanning it, so the text counts wherever it stands, even
// after "--" or as another option's value.
bool persistPreferencesFor(const QStringList& arguments)
{
    return !arguments.contains(DiagnosticsOptions::selfTest);
}

// Scanned, so "--verbose" after "--" or in a value's place does not count.
bool requestsVerboseEngine(const QStringList& arguments)
{
    return scan(arguments).options.contains(verboseOption);
}

bool resumesFor(const QStringList& arguments)
{
    return !scan(arguments).options.contains(noResumeOption);
}

bool requestsDiagnostics(const QStringList& arguments)
{
    return chooseDiagnostics(arguments).mode != DiagnosticsRequest::Mode::None;
}

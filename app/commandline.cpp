#include "app/commandline.h"

#include "diagnostics/diagnosticsoptions.h"

#include <QDir>

namespace {

const QString helpOption = QStringLiteral("--help");
const QString versionOption = QStringLiteral("--version");
const QString endOfOptions = QStringLiteral("--");
// "--sub-file=RUTA", or "--sub-file RUTA" like the other options' values.
const QString subFileOption = QStringLiteral("--sub-file");
const QString subFilePrefix = QStringLiteral("--sub-file=");

// How many values follow a known option; nothing for an unknown one.
std::optional<qsizetype> optionValueCount(const QString& option)
{
    if (option == DiagnosticsOptions::verifyOpen || option == subFileOption)
        return 1;
    if (option.size() > subFilePrefix.size() && option.startsWith(subFilePrefix))
        return 0;
    if (option == DiagnosticsOptions::selfTest)
        return 2;
    if (option == DiagnosticsOptions::noWindowTests || option == helpOption ||
        option == versionOption)
        return 0;
    return std::nullopt;
}

QUrl fileUrlFor(const QString& argument)
{
    if (argument.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        return QUrl(argument);
    return QUrl::fromLocalFile(QDir::current().absoluteFilePath(argument));
}

struct ScannedArguments {
    QStringList options;  // known options, without their values
    QStringList unknown;  // unknown options, in order
    QStringList files;    // file arguments as given
    QStringList subtitles; // values of --sub-file, as given
};

ScannedArguments scan(const QStringList& arguments)
{
    ScannedArguments scanned;
    bool optionsEnded = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument.isEmpty())
            continue;
        if (!optionsEnded && argument == endOfOptions) {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && argument.startsWith(QLatin1Char('-'))) {
            if (const std::optional<qsizetype> values = optionValueCount(argument)) {
                scanned.options.append(argument);
                if (argument.startsWith(subFilePrefix))
                    scanned.subtitles.append(argument.mid(subFilePrefix.size()));
                else if (argument == subFileOption && i + 1 < arguments.size())
                    scanned.subtitles.append(arguments.at(i + 1));
                i += *values;
            } else {
                scanned.unknown.append(argument);
            }
            continue;
        }
        scanned.files.append(argument);
    }
    return scanned;
}

} // namespace

QList<QUrl> fileArguments(const QStringList& arguments)
{
    QList<QUrl> files;
    for (const QString& argument : scan(arguments).files)
        files.append(fileUrlFor(argument));
    return files;
}

QList<QUrl> subtitleArguments(const QStringList& arguments)
{
    QList<QUrl> files;
    for (const QString& argument : scan(arguments).subtitles) {
        if (!argument.isEmpty())
            files.append(fileUrlFor(argument));
    }
    return files;
}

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

QString handOverFailureText(qsizetype files)
{
    const QString opened = files == 0 ? QStringLiteral("se abre otra ventana")
                           : files == 1
                               ? QStringLiteral("se abre 1 archivo en otra ventana")
                               : QStringLiteral("se abren %1 archivos en otra ventana").arg(files);
    return QStringLiteral("quivera: Quivera ya está abierto pero no respondió a tiempo; %1.\n")
        .arg(opened);
}

bool persistPreferencesFor(const QStringList& arguments)
{
    return !arguments.contains(DiagnosticsOptions::selfTest);
}

bool requestsDiagnostics(const QStringList& arguments)
{
    return chooseDiagnostics(arguments).mode != DiagnosticsRequest::Mode::None;
}

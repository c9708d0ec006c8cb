#include "app/commandline.h"

#include "diagnostics/diagnosticsoptions.h"

#include <QDir>

namespace {

qsizetype optionValueCount(const QString& option)
{
    if (option == QLatin1String("--verify-open"))
        return 1;
    if (option == QLatin1String("--self-test"))
        return 2;
    return 0;
}

QUrl fileUrlFor(const QString& argument)
{
    if (argument.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        return QUrl(argument);
    return QUrl::fromLocalFile(QDir::current().absoluteFilePath(argument));
}

} // namespace

QList<QUrl> fileArguments(const QStringList& arguments)
{
    QList<QUrl> files;
    bool optionsEnded = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument.isEmpty())
            continue;
        if (!optionsEnded && argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && argument.startsWith(QLatin1String("--"))) {
            i += optionValueCount(argument);
            continue;
        }
        files.append(fileUrlFor(argument));
    }
    return files;
}

bool persistPreferencesFor(const QStringList& arguments)
{
    return !arguments.contains(QStringLiteral("--self-test"));
}

bool requestsDiagnostics(const QStringList& arguments)
{
    return chooseDiagnostics(arguments).mode != DiagnosticsRequest::Mode::None;
}

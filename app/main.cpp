#include "app/quiveraapp.h"

#include "app/commandline.h"
#include "app/quitsignals.h"
#include "app/translations.h"

#include <QApplication>

#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[])
{
    // "--help", "--version" and mistakes are answered before anything else exists: no window,
    // no libVLC, no display needed, and no running instance is reached.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (const std::optional<CommandLineAnswer> answer = answerWithoutStarting(arguments)) {
        std::fputs(answer->standardOutput.toLocal8Bit().constData(), stdout);
        std::fputs(answer->standardError.toLocal8Bit().constData(), stderr);
        return answer->exitCode;
    }

    // libVLC's video output talks to X from its own threads.
    XInitThreads();
    // libVLC embeds video only into X11 windows: under Wayland go through XWayland.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");

    QApplication application(argc, argv);
    installSpanishQtTranslations();
    // Before the program object, so that a signal during its teardown finds the handler still
    // there and the teardown finishes.
    QuitSignals quitSignals(&QuiveraApp::quitApplication);
    // Without the options Qt took for itself. With thousands of files on the command line
    // every copy of it costs megabytes: one list, dropped once the files are taken.
    arguments = QCoreApplication::arguments();
    QuiveraApp quivera(arguments);

    QList<QUrl> files = fileArguments(arguments);
    const bool diagnostics = requestsDiagnostics(arguments);
    const QList<QUrl> subtitles = subtitleArguments(arguments);
    arguments.clear();
    if (quivera.claimSessionBus() == SingleInstance::Role::Secondary && !diagnostics) {
        // Subtitle files are handed over among the files: the running Quivera gives each to the
        // file named like it, else to the first.
        files += subtitles;
        const qsizetype taken = SingleInstance::handOver(QStringLiteral(QUIVERA_APP_ID), files);
        if (taken == files.size())
            return EXIT_SUCCESS;
        // The running instance did not answer in time: better a second window than lost files.
        files = files.mid(std::max<qsizetype>(taken, 0));
        std::fputs(handOverFailureText(files.size()).toLocal8Bit().constData(), stderr);
    }

    quivera.start(files);
    // The delegate or the playlist holds the files now.
    files.clear();
    return application.exec();
}

#include "app/quiveraapp.h"

#include "app/commandline.h"
#include "app/quitsignals.h"
#include "app/translations.h"
#include "core/enginelibrary.h"

#include <QApplication>

#include <X11/Xlib.h>

#if defined(__GLIBC__) && QUIVERA_TUNE_MALLOC
#include <malloc.h>
#endif

#include <algorithm>
#include <utility>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// libVLC decodes every file on threads of its own, and glibc gives new threads arenas of their
// own (up to eight per core) that keep what those threads freed: switching files for a day
// grew by a gigabyte that way. Four arenas, and blocks of 1 MiB and more (decoded pictures)
// mapped on their own and unmapped when freed, keep it flat with no trimming pass (which held
// the arenas' locks for up to seconds) and no more CPU while playing. Fewer arenas would keep
// less, but the main thread shares its arena with more of libVLC's threads and waits for their
// lock more often; the figures are in docs/benchmarks-switching.md. Set before any thread
// starts: a thread takes its arena at its first allocation. A setting of the user's own, in
// the environment, is left alone.
void tuneAllocator()
{
#if defined(__GLIBC__) && QUIVERA_TUNE_MALLOC
    const auto userSet = [](const char* variable, const char* tunable) {
        const char* tunables = std::getenv("GLIBC_TUNABLES");
        return std::getenv(variable) || (tunables && std::strstr(tunables, tunable));
    };
    if (!userSet("MALLOC_ARENA_MAX", "glibc.malloc.arena_max"))
        mallopt(M_ARENA_MAX, 4);
    if (!userSet("MALLOC_MMAP_THRESHOLD_", "glibc.malloc.mmap_threshold"))
        mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
#endif
}

} // namespace

int main(int argc, char* argv[])
{
    tuneAllocator();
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

    engine::setVerboseEngineLog(requestsVerboseEngine(arguments));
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

    // The files from the bytes themselves: a name that is no UTF-8 lost its bytes in the text.
    // QApplication has taken its own options out of argv, as out of arguments().
    QList<QUrl> files = fileArguments(QList<QByteArray>(argv, argv + argc));
    const bool diagnostics = requestsDiagnostics(arguments);
    QList<QUrl> subtitles = subtitleArguments(QList<QByteArray>(argv, argv + argc));
    arguments.clear();
    const QString appId = QStringLiteral(QUIVERA_APP_ID);
    SingleInstance::Role role = quivera.claimSessionBus();
    if (role == SingleInstance::Role::Secondary && !diagnostics) {
        // Subtitle files are handed over among the files: the running Quivera gives each to the
        // file named like it, else to the first.
        files += std::exchange(subtitles, {});
        const qsizetype taken = SingleInstance::handOver(appId, files);
        if (taken == files.size())
            return EXIT_SUCCESS;
        files = files.mid(std::max<qsizetype>(taken, 0));
        // The running instance quit meanwhile: this start is the one now.
        if (!SingleInstance::isServed(appId))
            role = quivera.claimSessionBus();
        // It is alive but did not answer in time: better a second window than lost files.
        if (role != SingleInstance::Role::Primary)
            std::fputs(handOverFailureText(files.size()).toLocal8Bit().constData(), stderr);
    }

    quivera.start(files, subtitles);
    // The delegate or the playlist holds the files now.
    files.clear();
    return application.exec();
}

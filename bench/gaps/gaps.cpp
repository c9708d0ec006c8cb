// The main thread's longest event-loop gaps while the program stops, switches, quits and takes
// files over, in the real program (QuiveraApp: its window, its store, libVLC, a sound server).
// Run inside the rig; prints JSON lines (bench/run.py makes the table). Never fails a build:
// it reports figures and judges nothing.
//
//   bench_gaps [--runs N] [--switch-runs N] [--media DIR] [--only a,b,...] [--no-stacks]
//
// Scenarios: reference, next-mp3, next-flac, next-video, stop-mp3, stop-flac, stop-video,
// switch, quit, handover.

#include "childprocess.h"
#include "gapmedia.h"
#include "gapmeter.h"
#include "scenarios.h"

#include "app/quiveraapp.h"
#include "app/translations.h"
#include "core/playerstore.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>

namespace {

// Serves both roles of the program: --quit-child turns it into the process that quitWhileDraining
// starts, and only the media folder and the stacks setting matter then.
struct Options {
    int runs = 5;
    int switchRuns = 5;
    QString media = QStringLiteral(QUIVERA_GAPS_MEDIA_DIR);
    QStringList only;
    bool stacks = true;
    bool quitChild = false;
};

// Answers the options, or ends the process with status 2 at the first argument it does not know.
Options parse(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        // The value is only looked at here; a branch that uses it moves i past it. With "--runs"
        // as the last argument the value is empty, so no branch takes it and it ends as an unknown
        // argument.
        const QString value = i + 1 < argc ? QString::fromLocal8Bit(argv[i + 1]) : QString();
        if (arg == QLatin1String("--runs") && !value.isEmpty())
            options.runs = value.toInt(), ++i;
        else if (arg == QLatin1String("--switch-runs") && !value.isEmpty())
            options.switchRuns = value.toInt(), ++i;
        else if (arg == QLatin1String("--media") && !value.isEmpty())
            options.media = value, ++i;
        else if (arg == QLatin1String("--only") && !value.isEmpty())
            options.only = value.split(QLatin1Char(',')), ++i;
        else if (arg == QLatin1String("--no-stacks"))
            options.stacks = false;
        else if (arg == QLatin1String("--quit-child"))
            options.quitChild = true;
        else {
            std::fprintf(stderr, "bench_gaps: unknown argument %s\n", argv[i]);
            std::exit(2);
        }
    }
    return options;
}

} // namespace

int main(int argc, char** argv)
{
    // Read before QApplication sees argv, so Qt's own options, such as -platform, are refused as
    // unknown too.
    const Options options = parse(argc, argv);
    // As the program's own main: libVLC draws from its threads, and only into X11 windows.
    XInitThreads();
    // QApplication picks its platform while it is constructed, so this has to come first. A value
    // set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");

    // The child leaves before the bus and the configuration folder are made: it keeps the ones its
    // parent put into its environment.
    if (options.quitChild) {
        QApplication application(argc, argv);
        installSpanishQtTranslations();
        const GapMedia media = makeGapMedia(options.media);
        return media.mp3.isEmpty() ? 1 : quitChild(media, options.stacks);
    }

    // Our own bus, before anything connects to one: the second program of the hand-over must
    // find this one, and no other Quivera on the machine.
    const QByteArray outerBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    // Declared before the application and QuiveraApp, so it is destroyed after both and the bus
    // outlives their connections.
    OwnSessionBus bus;
    if (bus.address().isEmpty()) {
        std::fprintf(stderr, "bench_gaps: dbus-daemon did not start\n");
        return 1;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address());
    // mkdtemp writes the real name over the X's in this buffer, so from then on config holds the
    // folder that was made.
    QByteArray config = QDir::temp().filePath(QStringLiteral("quivera-gaps-XXXXXX")).toLocal8Bit();
    if (!mkdtemp(config.data()))
        return 1;
    qputenv("XDG_CONFIG_HOME", config);

    QApplication application(argc, argv);
    installSpanishQtTranslations();
    const GapMedia media = makeGapMedia(options.media);
    if (media.mp3.isEmpty())
        return 1;

    int status = 0;
    {
        // The inner block ends the program's life before its configuration folder is removed
        // below.
        QuiveraApp quivera({QStringLiteral("quivera")});
        // Another role is only reported; the scenarios run all the same.
        if (quivera.claimSessionBus() != SingleInstance::Role::Primary)
            std::fprintf(stderr, "bench_gaps: not the first instance on our own bus\n");
        quivera.start(QList<QUrl>{});
        if (!waitForMainView(quivera)) {
            std::fprintf(stderr, "bench_gaps: the main window did not appear\n");
            return 1;
        }
        GapMeter meter(options.stacks);
        // app, media and meter are references, so the three must outlive bench. outerBus was read
        // before the variable was overwritten with our own bus.
        GapBench bench{
            .app = quivera,
            .media = media,
            .meter = meter,
            .runs = options.runs,
            .switchRuns = options.switchRuns,
            .self = QFileInfo(QString::fromLocal8Bit(argv[0])).absoluteFilePath(),
            .outerBus = outerBus,
            .configFolder = QString::fromLocal8Bit(config),
            .stacks = options.stacks,
        };

        // Only a lookup by name. The last argument of nearEnd chooses the call: true for next(),
        // false for stop().
        const std::map<QString, std::function<void()>> scenarios{
            {QStringLiteral("reference"), [&] { playingReference(bench); }},
            {QStringLiteral("next-mp3"),
             [&] { nearEnd(bench, QStringLiteral("next-mp3"), media.mp3, media.mp3Second, true); }},
            {QStringLiteral("next-flac"),
             [&] { nearEnd(bench, QStringLiteral("next-flac"), media.flac, media.flacSecond, true); }},
            {QStringLiteral("next-video"),
             [&] { nearEnd(bench, QStringLiteral("next-video"), media.video, media.videoSecond, true); }},
            {QStringLiteral("stop-mp3"),
             [&] { nearEnd(bench, QStringLiteral("stop-mp3"), media.mp3, media.mp3Second, false); }},
            {QStringLiteral("stop-flac"),
             [&] { nearEnd(bench, QStringLiteral("stop-flac"), media.flac, media.flacSecond, false); }},
            {QStringLiteral("stop-video"),
             [&] { nearEnd(bench, QStringLiteral("stop-video"), media.video, media.videoSecond, false); }},
            {QStringLiteral("reference-switch"), [&] { playingReferenceAsLongAsSwitching(bench); }},
            {QStringLiteral("switch"), [&] { switching(bench); }},
            {QStringLiteral("quit"), [&] { quitWhileDraining(bench); }},
            {QStringLiteral("handover"), [&] { handOver(bench); }},
        };
        // The order of the runs. The map alone would go alphabetically, with handover first; here
        // each reference comes ahead of the scenarios read against it. Every name needs an entry
        // in the map, or at() below throws.
        const QStringList order{QStringLiteral("reference"), QStringLiteral("next-mp3"),
                                QStringLiteral("next-flac"), QStringLiteral("next-video"),
                                QStringLiteral("stop-mp3"),  QStringLiteral("stop-flac"),
                                QStringLiteral("stop-video"), QStringLiteral("reference-switch"),
                                QStringLiteral("switch"),
                                QStringLiteral("quit"),      QStringLiteral("handover")};
        // All names are checked before anything runs: one unknown name sets status 2, and the loop
        // below then runs no scenario at all.
        for (const QString& name : options.only) {
            if (!scenarios.count(name)) {
                std::fprintf(stderr, "bench_gaps: no scenario %s\n", qPrintable(name));
                status = 2;
            }
        }
        for (const QString& name : order) {
            // The sequence of --only does not count: "quit,next-mp3" runs next-mp3 first, and a
            // name given twice runs once.
            if (status == 0 && (options.only.isEmpty() || options.only.contains(name))) {
                std::fprintf(stderr, "bench_gaps: %s\n", qPrintable(name));
                scenarios.at(name)();
            }
        }
        quivera.store().clear();
    }
    QDir(QString::fromLocal8Bit(config)).removeRecursively();
    return status;
}

#include "app/quiveraapp.h"

#include "app/commandline.h"

#include <QApplication>

#include <X11/Xlib.h>

#include <cstdlib>

int main(int argc, char* argv[])
{
    // libVLC's video output talks to X from its own threads.
    XInitThreads();
    // libVLC embeds video only into X11 windows: under Wayland go through XWayland.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");

    QApplication application(argc, argv);
    QuiveraApp quivera(QCoreApplication::arguments());

    const QStringList arguments = QCoreApplication::arguments();
    if (quivera.claimSessionBus() == SingleInstance::Role::Secondary &&
        !requestsDiagnostics(arguments)) {
        const QList<QUrl> files = fileArguments(arguments);
        if (SingleInstance::handOver(QStringLiteral(QUIVERA_APP_ID), files))
            return EXIT_SUCCESS;
        // The running instance did not answer: better a second window than lost files.
    }

    quivera.start();
    return application.exec();
}

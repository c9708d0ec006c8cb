/*
 * Connects libVLC's logging, states and startup failures to the program's own terms. The verbosity
 * flag is the only state kept: it is set by the program and read on libVLC's threads whenever a
 * message arrives. The failure text depends on whether the folder expected to hold libVLC's
 * modules can be located and has anything in it.
 */
#include "core/vlcsupport.h"

#include "core/enginelibrary.h"

#include <QDir>
#include <QFileInfo>

#if __has_include(<dlfcn.h>)
#include <dlfcn.h>
#endif

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace engine {

namespace {

// Relaxed access is enough, as the flag guards no other data.
std::atomic<bool> verboseLog{false};

// On libVLC's threads: format and write, nothing else.
void logMessage(void*, int level, const libvlc_log_t* context, const char* format, va_list args)
{
    // Levels rise with severity, so this drops debug, notice and warning messages before the cost
    // of formatting them.
    if (level < LIBVLC_ERROR && !verboseLog.load(std::memory_order_relaxed))
        return;
    // A longer message is cut to 1023 bytes plus the terminating zero.
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    const char* module = nullptr;
    libvlc_log_get_context(context, &module, nullptr, nullptr);
    std::fprintf(stderr, "libVLC %s: %s\n", module ? module : "?", text);
}

// libVLC looks for its modules in "vlc/plugins" beside its own library.
QString pluginFolder(void* libvlcSymbol)
{
#if __has_include(<dlfcn.h>)
    Dl_info info{};
    // Finds the file the symbol was loaded from: /usr/lib/libvlc.so gives /usr/lib/vlc/plugins. An
    // empty result means the folder is unknown, not that it is missing.
    if (dladdr(libvlcSymbol, &info) && info.dli_fname)
        return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath() +
               QStringLiteral("/vlc/plugins");
#else
    Q_UNUSED(libvlcSymbol);
#endif
    return {};
}

} // namespace

void setVerboseEngineLog(bool verbose)
{
    verboseLog.store(verbose, std::memory_order_relaxed);
}

void installLog(libvlc_instance_t* instance)
{
    libvlc_log_set(instance, &logMessage, nullptr);
}

PlayerState stateFromLibvlc(libvlc_state_t state)
{
    switch (state) {
    case libvlc_Opening:
        return PlayerState::Opening;
    case libvlc_Buffering:
        return PlayerState::Buffering;
    case libvlc_Playing:
        return PlayerState::Playing;
    case libvlc_Paused:
        return PlayerState::Paused;
    case libvlc_Ended:
        return PlayerState::Ended;
    case libvlc_Error:
        return PlayerState::Error;
    // These leave the switch for the final return, as would a value not listed. With no default
    // label, compilers can warn when an enumerator is not handled.
    case libvlc_NothingSpecial:
    case libvlc_Stopped:
        break;
    }
    return PlayerState::Stopped;
}

QString instanceFailure(void* libvlcSymbol)
{
    const QString folder = pluginFolder(libvlcSymbol);
    // A folder that does not exist lists as empty, so missing and empty folders get the same
    // message. An unknown folder gets the general one below, which names no path.
    const bool hasModules =
        !folder.isEmpty() &&
        !QDir(folder).entryList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot).isEmpty();
    if (!folder.isEmpty() && !hasModules)
        return QStringLiteral("El motor de reproducción (libVLC) no pudo iniciarse: no encontró "
                              "sus módulos en «%1». Instala los módulos de VLC (en Debian, el "
                              "paquete vlc-plugin-base) y vuelve a abrir Quivera.")
            .arg(folder);
    return QStringLiteral("El motor de reproducción (libVLC) no pudo iniciarse: su instalación "
                          "está incompleta o dañada. Reinstala VLC y vuelve a abrir Quivera.");
}

} // namespace engine

// The floor: libVLC alone, with the player's engine options, drawing into a plain X window of
// the size of the player's video area. What it costs is what any player on libVLC pays; the
// benchmarks compare the player against it.
//
//   bench_floor [--size WxH] [--pause-after S] [--stay] [--poll] [--rate R] FILE
//       plays FILE; pauses S seconds after it started playing; exits at the end, or with
//       --stay keeps its window and the engine until SIGTERM (the "after the end" figure).
//       --rate plays at R times the normal speed from the start (libVLC's time-stretch keeps
//       the pitch, as in the player).
//       --poll reads, five times a second, what the player's store reads from the engine on
//       each refresh: what that polling costs inside libVLC.
//   bench_floor [--size WxH] --switch FILE...
//       plays the first file; every line on standard input replaces it with the next file of
//       the list (round robin), as a player's Next does; exits at the end of the input.
//   bench_floor [--size WxH] --idle
//       the engine and its window with nothing loaded, until SIGTERM.
//
// Prints "floor <event> <ms since start>" lines (window, playing, vout, paused, ended) on stdout.
// Plain Xlib and libVLC, no toolkit.

#include "benchengine.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int wakePipe[2] = {-1, -1};
std::atomic<bool> playing{false}, ended{false}, vout{false}, terminate{false};

double nowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double startMs = 0;

void report(const char* what)
{
    std::printf("floor %s %.1f\n", what, nowMs() - startMs);
    std::fflush(stdout);
}

void wake()
{
    const char byte = 1;
    // A full pipe already means "wake up".
    [[maybe_unused]] ssize_t ignored = write(wakePipe[1], &byte, 1);
}

// libVLC's threads: set a flag and wake the main loop, nothing more.
void onEvent(const libvlc_event_t* event, void*)
{
    switch (event->type) {
    case libvlc_MediaPlayerPlaying:
        playing = true;
        break;
    case libvlc_MediaPlayerEndReached:
    case libvlc_MediaPlayerEncounteredError:
        ended = true;
        break;
    case libvlc_MediaPlayerVout:
        if (event->u.media_player_vout.new_count > 0)
            vout = true;
        break;
    default:
        return;
    }
    wake();
}

void onSignal(int)
{
    terminate = true;
    wake();
}

// Waits up to `ms` (negative: forever) for a wake-up, and drains X events meanwhile.
void waitAWhile(Display* display, double ms)
{
    const double until = nowMs() + ms;
    for (;;) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
        }
        const double left = until - nowMs();
        if (ms >= 0 && left <= 0)
            return;
        pollfd fds[2] = {{wakePipe[0], POLLIN, 0}, {ConnectionNumber(display), POLLIN, 0}};
        const int timeout = ms < 0 ? -1 : static_cast<int>(left) + 1;
        if (poll(fds, 2, timeout) < 0 && errno != EINTR)
            return;
        if (fds[0].revents & POLLIN) {
            char buffer[64];
            [[maybe_unused]] ssize_t ignored = read(wakePipe[0], buffer, sizeof buffer);
            return;
        }
    }
}

// Waits for a line on standard input, draining X events meanwhile; false at its end.
bool waitForLine(Display* display)
{
    for (;;) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
        }
        if (terminate)
            return false;
        pollfd fds[3] = {{wakePipe[0], POLLIN, 0},
                         {ConnectionNumber(display), POLLIN, 0},
                         {STDIN_FILENO, POLLIN, 0}};
        if (poll(fds, 3, -1) < 0 && errno != EINTR)
            return false;
        if (fds[0].revents & POLLIN) {
            char buffer[64];
            [[maybe_unused]] ssize_t ignored = read(wakePipe[0], buffer, sizeof buffer);
        }
        if (fds[2].revents & (POLLIN | POLLHUP)) {
            char byte = 0;
            if (read(STDIN_FILENO, &byte, 1) != 1)
                return false;
            if (byte == '\n')
                return true;
        }
    }
}

[[noreturn]] void usage()
{
    std::fprintf(stderr,
                 "usage: bench_floor [--size WxH] [--pause-after S] [--stay] [--poll] [--rate R] "
                 "FILE\n"
                 "       bench_floor [--size WxH] --switch FILE...\n"
                 "       bench_floor [--size WxH] --idle\n");
    std::exit(2);
}

} // namespace

int main(int argc, char** argv)
{
    startMs = nowMs();
    unsigned width = 821, height = 479;
    double pauseAfter = -1, rate = 1;
    bool stay = false, idle = false, poll = false, switching = false;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--size" && hasValue) {
            if (std::sscanf(argv[++i], "%ux%u", &width, &height) != 2)
                usage();
        } else if (arg == "--pause-after" && hasValue) {
            pauseAfter = std::atof(argv[++i]);
        } else if (arg == "--switch") {
            switching = true;
        } else if (arg == "--rate" && hasValue) {
            rate = std::atof(argv[++i]);
            if (!(rate > 0))
                usage();
        } else if (arg == "--stay") {
            stay = true;
        } else if (arg == "--poll") {
            poll = true;
        } else if (arg == "--idle") {
            idle = true;
        } else if (arg.rfind("--", 0) == 0) {
            usage();
        } else {
            files.push_back(arg);
        }
    }
    if (files.empty() != idle)
        usage();

    // The player does the same: libVLC's video output talks to X from its own threads.
    XInitThreads();
    if (pipe(wakePipe) != 0)
        return 1;
    struct sigaction action{};
    action.sa_handler = onSignal;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "bench_floor: no X display\n");
        return 1;
    }
    const int screen = DefaultScreen(display);
    const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, width,
                                              height, 0, BlackPixel(display, screen),
                                              BlackPixel(display, screen));
    XStoreName(display, window, "bench_floor");
    // How the benchmarks find the window of a process, as for any toolkit's window.
    const unsigned long ownPid = static_cast<unsigned long>(getpid());
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&ownPid), 1);
    XSelectInput(display, window, StructureNotifyMask);
    XMapWindow(display, window);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify)
            break;
    }
    report("window");

    libvlc_instance_t* instance = newBenchInstance();
    if (!instance) {
        std::fprintf(stderr, "bench_floor: libvlc_new failed\n");
        return 1;
    }
    libvlc_media_player_t* player = newBenchPlayer(instance);
    libvlc_media_player_set_xwindow(player, static_cast<uint32_t>(window));
    libvlc_event_manager_t* events = libvlc_media_player_event_manager(player);
    for (libvlc_event_type_t type :
         {libvlc_MediaPlayerPlaying, libvlc_MediaPlayerEndReached,
          libvlc_MediaPlayerEncounteredError, libvlc_MediaPlayerVout})
        libvlc_event_attach(events, type, onEvent, nullptr);

    // The getters of one store refresh, in its order.
    auto readLikeTheStore = [&] {
        libvlc_media_player_get_state(player);
        libvlc_media_player_is_playing(player);
        libvlc_media_player_get_time(player);
        if (libvlc_media_t* media = libvlc_media_player_get_media(player)) {
            libvlc_media_get_duration(media);
            libvlc_media_stats_t stats{};
            libvlc_media_get_stats(media, &stats);
            libvlc_media_release(media);
        }
        libvlc_media_player_is_seekable(player);
        unsigned w = 0, h = 0;
        libvlc_video_get_size(player, 0, &w, &h);
    };

    auto setMedia = [&](const std::string& path) {
        libvlc_media_t* media = libvlc_media_new_path(instance, path.c_str());
        libvlc_media_player_set_media(player, media);
        libvlc_media_release(media);
    };

    if (idle) {
        while (!terminate)
            waitAWhile(display, -1);
    } else if (switching) {
        std::size_t next = 0;
        bool more = true;
        while (more && !terminate) {
            setMedia(files[next++ % files.size()]);
            libvlc_media_player_play(player);
            more = waitForLine(display);
        }
    } else {
        setMedia(files.front());
        // The player's rate holds for every media it plays from now on.
        libvlc_media_player_set_rate(player, static_cast<float>(rate));
        libvlc_media_player_play(player);
        bool reportedPlaying = false, reportedVout = false, paused = false;
        double playingAt = 0, nextPoll = nowMs() + 200;
        while (!terminate) {
            double wait = -1; // until something happens
            if (reportedPlaying && pauseAfter >= 0 && !paused)
                wait = std::max(0.0, playingAt + pauseAfter * 1000 - nowMs());
            if (poll) {
                if (nowMs() >= nextPoll) {
                    readLikeTheStore();
                    nextPoll += 200;
                }
                const double untilPoll = std::max(0.0, nextPoll - nowMs());
                wait = wait < 0 ? untilPoll : std::min(wait, untilPoll);
            }
            if (wait != 0)
                waitAWhile(display, wait);
            if (playing && !reportedPlaying) {
                reportedPlaying = true;
                playingAt = nowMs();
                report("playing");
            }
            if (vout && !reportedVout) {
                reportedVout = true;
                report("vout");
            }
            if (reportedPlaying && pauseAfter >= 0 && !paused &&
                nowMs() >= playingAt + pauseAfter * 1000) {
                libvlc_media_player_set_pause(player, 1);
                paused = true;
                report("paused");
            }
            if (ended.exchange(false)) {
                report("ended");
                if (!stay)
                    break;
            }
        }
    }

    libvlc_media_player_stop(player);
    libvlc_media_player_release(player);
    libvlc_release(instance);
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return 0;
}

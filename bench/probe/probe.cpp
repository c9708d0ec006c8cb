// Starts a program and watches the screen for the picture of the benchmark clip: a violet band
// (#8000ff) across the middle of every frame, a colour that neither the player's window, nor
// the floor's, nor the rest of the test picture shows in a run of 16 pixels. What the X server shows is what the user sees, whichever program drew it.
//
//   bench_probe [--timeout S] [--window-only] -- CMD [ARGS...]
//
// Prints, one line each, as they happen:
//   pid N             the program started (N is its process id)
//   window MS         its top-level window is known to the window manager
//   picture MS        the band is on screen, MS milliseconds after the program was started
//   nopicture         no band within the timeout (S seconds, 60 by default)
//   exit STATUS USER_MS SYS_MS MAXRSS_KIB WALL_MS   the program ended (STATUS: exit code, or
//                     128 + signal); CPU and peak resident memory of the whole process
// The window is the program's top-level window (its _NET_WM_PID); the probe reads a few
// one-pixel columns of it about every 5 ms until the picture shows, and then stops looking, so
// that it costs the X server nothing while the program is measured. --window-only stops
// looking once the window is there.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

double nowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

void sleepMs(double ms)
{
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms * 1e6) % 1000000000L};
    nanosleep(&ts, nullptr);
}

int ignoreErrors(Display*, XErrorEvent*)
{
    return 0; // windows come and go while we look at them
}

// The top-level client window of `pid`, from the window manager's client list.
Window windowOf(Display* display, pid_t pid)
{
    static const Atom clientList = XInternAtom(display, "_NET_CLIENT_LIST", False);
    static const Atom wmPid = XInternAtom(display, "_NET_WM_PID", False);
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display), clientList, 0, 4096, False,
                           XA_WINDOW, &type, &format, &count, &after, &data) != Success ||
        !data)
        return 0;
    Window found = 0;
    const auto* windows = reinterpret_cast<const Window*>(data);
    for (unsigned long i = 0; i < count && !found; ++i) {
        unsigned char* pidData = nullptr;
        unsigned long pidCount = 0;
        if (XGetWindowProperty(display, windows[i], wmPid, 0, 1, False, XA_CARDINAL, &type,
                               &format, &pidCount, &after, &pidData) == Success &&
            pidData && pidCount == 1 &&
            static_cast<pid_t>(*reinterpret_cast<const unsigned long*>(pidData)) == pid)
            found = windows[i];
        if (pidData)
            XFree(pidData);
    }
    XFree(data);
    return found;
}

bool isBand(unsigned long pixel)
{
    const unsigned red = (pixel >> 16) & 0xff, green = (pixel >> 8) & 0xff, blue = pixel & 0xff;
    return red > 80 && red < 180 && green < 70 && blue > 190;
}

// Whether the band shows in the window: columns at 60, 75 and 90 % of its width (inside the
// player's video area, right of its playlist panel) each hold a run of band pixels.
bool bandShown(Display* display, Window window)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
        return false;
    int rootX = 0, rootY = 0;
    Window child;
    if (!XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &rootX, &rootY,
                               &child))
        return false;
    const int screenWidth = DisplayWidth(display, DefaultScreen(display));
    const int screenHeight = DisplayHeight(display, DefaultScreen(display));
    const int top = std::max(rootY, 0);
    const int bottom = std::min(rootY + attributes.height, screenHeight);
    if (bottom - top < 20)
        return false;
    for (double share : {0.60, 0.75, 0.90}) {
        const int x = rootX + static_cast<int>(attributes.width * share);
        if (x < 0 || x >= screenWidth)
            continue;
        XImage* image = XGetImage(display, DefaultRootWindow(display), x, top, 1, bottom - top,
                                  AllPlanes, ZPixmap);
        if (!image)
            continue;
        int run = 0, best = 0;
        for (int y = 0; y < bottom - top; ++y) {
            run = isBand(XGetPixel(image, 0, y)) ? run + 1 : 0;
            best = std::max(best, run);
        }
        XDestroyImage(image);
        if (best >= 16)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    double timeoutMs = 60000;
    bool windowOnly = false;
    int first = 1;
    for (; first < argc; ++first) {
        if (std::strcmp(argv[first], "--timeout") == 0 && first + 1 < argc)
            timeoutMs = std::atof(argv[++first]) * 1000;
        else if (std::strcmp(argv[first], "--window-only") == 0)
            windowOnly = true;
        else if (std::strcmp(argv[first], "--") == 0) {
            ++first;
            break;
        } else
            break;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: bench_probe [--timeout S] [--window-only] -- CMD [ARGS...]\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "bench_probe: no X display\n");
        return 1;
    }
    XSetErrorHandler(ignoreErrors);

    const double start = nowMs();
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[first], argv + first);
        std::perror("bench_probe: exec");
        _exit(127);
    }
    std::printf("pid %d\n", pid);
    std::fflush(stdout);

    int status = 0;
    rusage usage{};
    Window window = 0;
    bool looking = true;
    while (looking) {
        if (wait4(pid, &status, WNOHANG, &usage) == pid)
            break;
        if (!window) {
            window = windowOf(display, pid);
            if (window) {
                std::printf("window %.1f\n", nowMs() - start);
                std::fflush(stdout);
                looking = !windowOnly;
            }
        }
        if (looking && window && bandShown(display, window)) {
            std::printf("picture %.1f\n", nowMs() - start);
            std::fflush(stdout);
            looking = false;
        } else if (looking && nowMs() - start > timeoutMs) {
            std::printf("nopicture\n");
            std::fflush(stdout);
            looking = false;
        }
        if (looking)
            sleepMs(5);
    }
    if (!looking)
        wait4(pid, &status, 0, &usage);
    const double wall = nowMs() - start;
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::printf("exit %d %.0f %.0f %ld %.0f\n", code,
                usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3,
                usage.ru_stime.tv_sec * 1e3 + usage.ru_stime.tv_usec / 1e3, usage.ru_maxrss,
                wall);
    std::fflush(stdout);
    XCloseDisplay(display);
    return 0;
}

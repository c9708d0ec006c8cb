#include "core/videooutputwarmup.h"

#include <condition_variable>
#include <mutex>

#ifdef QUIVERA_HAVE_EGL_X11
#include <EGL/egl.h>
#include <X11/Xlib.h>
#endif

struct VideoOutputWarmUp::State {
    std::mutex mutex;
    std::condition_variable readyChanged;
    bool started = false;
    bool ready = false;
    // A wait ran out (a driver that hangs): nothing waits for it again.
    bool gaveUp = false;
#ifdef QUIVERA_HAVE_EGL_X11
    // Kept until the end: the driver stays loaded while a display of it is open.
    Display* x11 = nullptr;
    EGLDisplay egl = EGL_NO_DISPLAY;
#endif
};

VideoOutputWarmUp::VideoOutputWarmUp() : state_(std::make_shared<State>()) {}

VideoOutputWarmUp::~VideoOutputWarmUp()
{
    if (!thread_.joinable())
        return;
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->ready) {
            // Still inside the driver: it holds what it needs, and the process ends around it.
            thread_.detach();
            return;
        }
    }
    thread_.join();
#ifdef QUIVERA_HAVE_EGL_X11
    if (state_->egl != EGL_NO_DISPLAY)
        eglTerminate(state_->egl);
    if (state_->x11)
        XCloseDisplay(state_->x11);
#endif
}

void VideoOutputWarmUp::start()
{
#ifdef QUIVERA_HAVE_EGL_X11
    {
        std::lock_guard lock(state_->mutex);
        if (state_->started)
            return;
        state_->started = true;
    }
    thread_ = std::thread([state = state_] {
        // A connection of its own: what libVLC's output does too. No surface and no context:
        // starting the driver is the part that costs.
        Display* x11 = XOpenDisplay(nullptr);
        EGLDisplay egl = EGL_NO_DISPLAY;
        if (x11) {
            egl = eglGetDisplay(reinterpret_cast<EGLNativeDisplayType>(x11));
            EGLint major = 0;
            EGLint minor = 0;
            if (egl != EGL_NO_DISPLAY && eglInitialize(egl, &major, &minor) != EGL_TRUE)
                egl = EGL_NO_DISPLAY;
            eglReleaseThread();
        }
        std::lock_guard lock(state->mutex);
        state->x11 = x11;
        state->egl = egl;
        state->ready = true;
        state->readyChanged.notify_all();
    });
#endif
}

void VideoOutputWarmUp::waitUntilReady(std::chrono::milliseconds bound)
{
    std::unique_lock lock(state_->mutex);
    if (!state_->started || state_->ready || state_->gaveUp)
        return;
    if (!state_->readyChanged.wait_for(lock, bound, [this] { return state_->ready; }))
        state_->gaveUp = true;
}

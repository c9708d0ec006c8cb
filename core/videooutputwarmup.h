#pragma once

#include <chrono>
#include <memory>
#include <thread>

// Readies the system's OpenGL driver, which libVLC's video output draws with, on a thread of its
// own before the first video plays. Loading and starting the driver is most of the first
// video's wait for its first picture: about 0.35 s of 0.7 s with Mesa's software renderer, many
// times that on a busy machine. The driver stays loaded, as it would after the first video.
//
// X11 with EGL only; elsewhere it does nothing.
class VideoOutputWarmUp {
public:
    VideoOutputWarmUp();
    // Ends what it started; one still starting is left to the end of the process.
    ~VideoOutputWarmUp();
    VideoOutputWarmUp(const VideoOutputWarmUp&) = delete;
    VideoOutputWarmUp& operator=(const VideoOutputWarmUp&) = delete;

    // Starts it, the first time; later calls do nothing.
    void start();
    // Waits, at most `bound`, for one that was started to be ready: libVLC's video output does
    // not start the driver at the same time on another thread. Returns at once when none was
    // started or it is ready.
    void waitUntilReady(std::chrono::milliseconds bound);

private:
    struct State;
    std::shared_ptr<State> state_;
    std::thread thread_;
};

/*
 * Runs libVLC stops on a worker thread and waits for them on a condition variable, so a stuck stop
 * costs the caller no more than its bound. One idle worker serves stop after stop; giving it up
 * moves it to a retiring list and leaves the place free for the next. The two sides talk through
 * flags in the shared Worker, read and written under its mutex.
 */
#include "core/playerretirer.h"

#include "core/vlcsupport.h"

#include <vlc/vlc.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace engine {

struct PlayerRetirer::Worker {
    std::mutex mutex;
    std::condition_variable wake; // to the worker
    std::condition_variable done; // to the engine thread
    libvlc_media_player_t* player = nullptr;
    bool stopAsked = false;
    // Set under the same lock that clears stopAsked, so one of the two stays true until libVLC has
    // returned.
    bool stopping = false;
    bool givenUp = false;
    std::vector<libvlc_media_t*> media;
    bool quit = false;
    bool released = false;
    std::thread thread;
};

void PlayerRetirer::work(const std::shared_ptr<Worker>& worker)
{
    markLibvlcThread();
    Worker& w = *worker;
    std::unique_lock lock(w.mutex);
    for (;;) {
        w.wake.wait(lock, [&] { return w.stopAsked || w.givenUp || w.quit; });
        // Looked at before givenUp: a player given up before its stop began is still stopped
        // first, then released on the next round.
        if (w.stopAsked) {
            w.stopAsked = false;
            w.stopping = true;
            libvlc_media_player_t* player = w.player;
            // Unlocked during the stop, because the waiting side needs the mutex to time out and
            // then to set givenUp.
            lock.unlock();
            ENGINE_THREAD_ONLY();
            libvlc_media_player_stop(player);
            lock.lock();
            w.stopping = false;
            w.done.notify_all();
            continue;
        }
        if (w.givenUp) {
            libvlc_media_player_t* player = w.player;
            std::vector<libvlc_media_t*> media = std::move(w.media);
            lock.unlock();
            // The player first: it holds references to its media of its own.
            libvlc_media_player_release(player);
            for (libvlc_media_t* item : media)
                libvlc_media_release(item);
            lock.lock();
            w.released = true;
            w.done.notify_all();
            return;
        }
        return; // quit
    }
}

PlayerRetirer::~PlayerRetirer()
{
    finish(std::chrono::milliseconds(0));
}

bool PlayerRetirer::stop(libvlc_media_player_t* player, std::chrono::milliseconds bound)
{
    if (!idle_) {
        idle_ = std::make_shared<Worker>();
        // The thread gets its own copy of the shared pointer, which keeps the Worker alive after a
        // detach.
        idle_->thread = std::thread(&PlayerRetirer::work, idle_);
    }
    Worker& w = *idle_;
    std::unique_lock lock(w.mutex);
    w.player = player;
    w.stopAsked = true;
    w.wake.notify_one();
    return w.done.wait_for(lock, bound, [&] { return !w.stopAsked && !w.stopping; });
}

void PlayerRetirer::giveUp(std::vector<libvlc_media_t*> media)
{
    if (!idle_)
        return;
    {
        std::lock_guard lock(idle_->mutex);
        idle_->givenUp = true;
        idle_->media = std::move(media);
    }
    idle_->wake.notify_one();
    retiring_.push_back(std::move(idle_));
    idle_.reset();
}

bool PlayerRetirer::finish(std::chrono::milliseconds bound)
{
    if (idle_) {
        {
            std::lock_guard lock(idle_->mutex);
            idle_->quit = true;
        }
        idle_->wake.notify_one();
        // This join has no bound; it is short because a stop that overran was given up first,
        // which empties idle_.
        idle_->thread.join();
        idle_.reset();
    }
    // One deadline for all workers: with 500 ms, if the first takes 400, the second has 100 left.
    // At a bound of zero, workers that have already released are still joined.
    const auto deadline = std::chrono::steady_clock::now() + bound;
    bool allReleased = true;
    for (const std::shared_ptr<Worker>& worker : retiring_) {
        bool released = false;
        {
            std::unique_lock lock(worker->mutex);
            released = worker->done.wait_until(lock, deadline, [&] { return worker->released; });
        }
        if (released) {
            worker->thread.join();
        } else {
            // Still inside libVLC's stop: joining could take forever. The thread holds its own
            // reference to what it works on and ends by itself if the stop ever returns.
            worker->thread.detach();
            allReleased = false;
        }
    }
    retiring_.clear();
    return allReleased;
}

} // namespace engine

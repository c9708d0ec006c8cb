#pragma once

// Stops libVLC players off the engine thread, so that the engine waits for a stop only as long
// as it chooses (private to core).
//
// libVLC 3's stop joins the player's input thread while it holds the player's input lock; an
// input busy in a read that nothing interrupts (a download whose end is gigabytes of zeros)
// holds the caller for tens of seconds. The engine thread hands each stop to a worker thread
// and waits for it up to a bound. When the bound passes, the engine gives the player up: the
// worker keeps it, finishes the stop whenever libVLC lets it, releases the player and then the
// media references handed over with it, and ends; the next stop gets a new worker.
//
// The engine thread is blocked while a worker runs a stop it waits for, and never touches a
// player (or a media handed over with it) once it has given it up, so each libVLC object is
// still used by one thread at a time. Workers are marked like the engine thread.

#include <chrono>
#include <memory>
#include <vector>

struct libvlc_media_player_t;
struct libvlc_media_t;

namespace engine {

class PlayerRetirer {
public:
    PlayerRetirer() = default;
    // Ends the idle worker; a worker still inside libVLC is left to finish on its own.
    ~PlayerRetirer();
    PlayerRetirer(const PlayerRetirer&) = delete;
    PlayerRetirer& operator=(const PlayerRetirer&) = delete;

    // Engine thread: stops `player` on the worker; true when the stop ended within `bound`.
    // False: the stop still runs, and the caller must give the player up before it makes any
    // other libVLC call.
    bool stop(libvlc_media_player_t* player, std::chrono::milliseconds bound);
    // Engine thread, after stop() answered false: the worker owns the player now and releases
    // it once its stop is over, then `media` (the caller's references to what it played).
    void giveUp(std::vector<libvlc_media_t*> media);
    // Engine thread, at the end: waits at most `bound` for every player given up to be
    // released; true when all were. A worker still stuck after that is left to run on.
    bool finish(std::chrono::milliseconds bound);

private:
    struct Worker;
    static void work(const std::shared_ptr<Worker>& worker);

    std::shared_ptr<Worker> idle_;
    std::vector<std::shared_ptr<Worker>> retiring_;
};

} // namespace engine

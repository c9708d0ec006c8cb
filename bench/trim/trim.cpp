// LD_PRELOAD=libbench_trim.so PROGRAM: hands the allocator's free memory back to the system
// (malloc_trim(0)) every half second, from a thread of its own. The switching benchmark runs
// each program with and without it: what it removes was free memory that glibc kept, not
// memory that the program or the engine still holds.

#include <malloc.h>

#include <pthread.h>
#include <unistd.h>

namespace {

void* trimLoop(void*)
{
    for (;;) {
        usleep(500 * 1000);
        malloc_trim(0);
    }
    return nullptr;
}

__attribute__((constructor)) void startTrimming()
{
    pthread_t thread;
    if (pthread_create(&thread, nullptr, trimLoop, nullptr) == 0)
        pthread_detach(thread);
}

} // namespace

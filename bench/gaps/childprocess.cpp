/*
 * Starts other programs with posix_spawnp, collects what they print through pipes and waits for
 * their end. ChildProcess does this in run() on its own thread, which fills the plain result
 * fields and sets finished_ last, so a caller polls finished() and reads the results only after it
 * turns true. OwnSessionBus works on the caller's thread instead: its constructor waits up to
 * about ten seconds for the address that dbus-daemon prints, and its destructor ends the daemon.
 * Both go through spawnWithPipes() with an environment from changedEnvironment().
 */
#include "childprocess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

std::int64_t monotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

namespace {

// Leaves out the inherited entries that `changes` names before appending the new values, so a
// changed name stands once: PATH=/a with {PATH: /b} gives only PATH=/b.
std::vector<std::string> changedEnvironment(const std::map<std::string, std::string>& changes)
{
    std::vector<std::string> result;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('='));
        if (!changes.count(name))
            result.push_back(entry);
    }
    for (const auto& [name, value] : changes)
        result.push_back(name + "=" + value);
    return result;
}

// posix_spawn with stdout and stderr on pipes (errFd null: stderr to /dev/null); answers the
// pid, or -1.
int spawnWithPipes(const QStringList& argv, const std::vector<std::string>& environment,
                   int& outFd, int* errFd)
{
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return -1;
    if (pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // dup2 clears close-on-exec on the copy, so the child keeps descriptors 1 and 2 while the
    // O_CLOEXEC originals close at its exec.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    if (errFd)
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<QByteArray> args;
    for (const QString& a : argv)
        args.push_back(a.toLocal8Bit());
    // argp and envp hold bare pointers into `args` and `environment`, which must stay alive and
    // unchanged until posix_spawnp returns.
    std::vector<char*> argp;
    for (QByteArray& a : args)
        argp.push_back(a.data());
    argp.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : environment)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argp[0], &actions, nullptr, argp.data(), envp.data()) != 0)
        pid = -1;
    // The parent must give up its own write ends: while it held one, read() would never report end
    // of file and run() would not get past its loop.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    outFd = out[0];
    if (errFd)
        *errFd = err[0];
    else
        ::close(err[0]);
    return pid;
}

} // namespace

ChildProcess::~ChildProcess()
{
    if (thread_.joinable())
        thread_.join();
}

// The test for a positive pid matters: ::kill(-1, ...) would signal every process this user may
// signal.
void ChildProcess::kill()
{
    // Only while the reaping thread has not collected it: the pid is still ours.
    if (const int pid = pid_; pid > 0 && !finished_)
        ::kill(pid, SIGKILL);
}

// The thread works on copies, so the caller's arguments may go away at once. Start an object only
// once: assigning to a thread that is still joinable ends the program.
void ChildProcess::start(const QStringList& argv,
                         const std::map<std::string, std::string>& environment)
{
    thread_ = std::thread([this, argv, environment] { run(argv, environment); });
}

void ChildProcess::run(QStringList argv, std::map<std::string, std::string> environment)
{
    int outFd = -1, errFd = -1;
    const int pid = spawnWithPipes(argv, changedEnvironment(environment), outFd, &errFd);
    pid_ = pid;
    if (pid < 0) {
        ::close(outFd);
        ::close(errFd);
        err_ = "cannot start " + argv.value(0).toLocal8Bit();
        exitedAtNs_ = monotonicNs();
        finished_ = true;
        return;
    }
    // Both pipes are polled together, because a child that filled one while only the other was
    // read would block in its write and never exit.
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    int open = 2;
    char buffer[4096];
    while (open > 0) {
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            break;
        for (pollfd& fd : fds) {
            if (fd.fd < 0 || !(fd.revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t n = ::read(fd.fd, buffer, sizeof buffer);
            if (n > 0) {
                (fd.fd == outFd ? out_ : err_).append(buffer, n);
            } else if (n == 0 || errno != EINTR) {
                ::close(fd.fd);
                // poll() ignores negative descriptors, so the other pipe can go on alone.
                fd.fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    exitedAtNs_ = monotonicNs();
    pid_ = -1;
    // A child ended by SIGKILL (9) gives 128 + 9 = 137, as shells report it.
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    finished_ = true;
}

OwnSessionBus::OwnSessionBus()
{
    // Its warnings go nowhere: a closed pipe would end it at its first one (SIGPIPE).
    int outFd = -1;
    pid_ = spawnWithPipes({QStringLiteral("dbus-daemon"), QStringLiteral("--session"),
                           QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                           QStringLiteral("--print-address")},
                          changedEnvironment({}), outFd, nullptr);
    if (pid_ < 0)
        return;
    pollfd fd{outFd, POLLIN, 0};
    char c;
    const std::int64_t deadline = monotonicNs() + 10000000000LL;
    // Waiting in slices of 100 ms lets the deadline be checked even when nothing is printed. The
    // address ends at the newline, which is not kept.
    while (monotonicNs() < deadline) {
        if (poll(&fd, 1, 100) <= 0)
            continue;
        if (::read(outFd, &c, 1) != 1 || c == '\n')
            break;
        address_.append(c);
    }
    ::close(outFd);
}

OwnSessionBus::~OwnSessionBus()
{
    if (pid_ <= 0)
        return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
}

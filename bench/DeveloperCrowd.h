#pragma once

// A developer's machine in miniature, started by the benchmark itself: a
// tenth of the processes idle programs of eight threads, a twentieth waking
// every 100 ms to work for about 200 µs, a build-like churn of ten
// short-lived processes a second (each gone after 300 ms), and idle
// single-threaded processes for the rest.
//
// The crowd is forked by a helper process that `prepare()` starts before
// the benchmark has any thread of its own, so every fork is of a
// single-threaded process. The crowd lives in one process group, which the
// helper ends (only it) when the crowd is dropped or the benchmark goes.

#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>

namespace DeveloperCrowd {

namespace detail {

inline int &commands()
{
    static int fd = -1;
    return fd;
}
inline int &replies()
{
    static int fd = -1;
    return fd;
}

inline int64_t nowMicroseconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

inline void sleepMilliseconds(long ms)
{
    timespec t{ms / 1000, (ms % 1000) * 1000000L};
    while (::nanosleep(&t, &t) != 0) {
    }
}

inline void work(long us)
{
    static volatile uint64_t sink;
    const int64_t end = nowMicroseconds() + us;
    uint64_t x = sink;
    while (nowMicroseconds() < end)
        for (int i = 0; i < 1000; ++i)
            x = x * 6364136223846793005ULL + 1442695040888963407ULL;
    sink = x;
}

[[noreturn]] inline void idle()
{
    for (;;)
        ::pause();
}

inline void *idleThread(void *) { idle(); }

// Forks one member of the crowd into the group `group` (0: a group of its
// own, led by it); returns its pid.
template <typename Body>
pid_t forkMember(pid_t group, Body body)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, group);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        body();
        ::_exit(0);
    }
    if (pid > 0)
        ::setpgid(pid, group);
    return pid;
}

inline pid_t startCrowd(int count)
{
    const pid_t group = forkMember(0, [] { idle(); });
    if (group <= 0)
        return -1;
    forkMember(group, [] {
        ::signal(SIGCHLD, SIG_IGN); // no zombies to reap
        for (int64_t next = nowMicroseconds();; next += 100000) {
            forkMember(::getpgrp(), [] {
                work(2000);
                sleepMilliseconds(300);
            });
            const int64_t wait = next + 100000 - nowMicroseconds();
            if (wait > 0)
                sleepMilliseconds(long(wait / 1000));
        }
    });
    const int threaded = count / 10, wakers = count / 20;
    for (int i = 0; i < threaded; ++i)
        forkMember(group, [] {
            for (int t = 1; t < 8; ++t) {
                pthread_t thread;
                ::pthread_create(&thread, nullptr, idleThread, nullptr);
            }
            idle();
        });
    for (int i = 0; i < wakers; ++i)
        forkMember(group, [] {
            for (;;) {
                sleepMilliseconds(100);
                work(200);
            }
        });
    for (int i = 2 + threaded + wakers; i < count; ++i)
        forkMember(group, [] { idle(); });
    return group;
}

inline void endCrowd(pid_t group)
{
    if (group <= 0)
        return;
    ::kill(-group, SIGKILL);
    while (::waitpid(-1, nullptr, 0) > 0) {
    }
}

} // namespace detail

// Starts the helper; call before the benchmark starts any thread.
inline void prepare()
{
    int toHelper[2], fromHelper[2];
    if (::pipe(toHelper) != 0 || ::pipe(fromHelper) != 0)
        return;
    const pid_t helper = ::fork();
    if (helper == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::close(toHelper[1]);
        ::close(fromHelper[0]);
        pid_t group = -1;
        int count = 0;
        // A count starts a crowd, zero ends it, the benchmark's end ends both.
        while (::read(toHelper[0], &count, sizeof count) == sizeof count) {
            detail::endCrowd(group);
            group = count > 0 ? detail::startCrowd(count) : -1;
            const char done = 1;
            if (::write(fromHelper[1], &done, 1) != 1)
                break;
        }
        detail::endCrowd(group);
        ::_exit(0);
    }
    ::close(toHelper[0]);
    ::close(fromHelper[1]);
    detail::commands() = toHelper[1];
    detail::replies() = fromHelper[0];
}

// A crowd of about `count` processes, ended when it goes out of scope.
class Crowd {
public:
    explicit Crowd(int count) { ready_ = ask(count); }
    ~Crowd() { ask(0); }
    Crowd(const Crowd &) = delete;
    Crowd &operator=(const Crowd &) = delete;
    bool ready() const { return ready_; }

private:
    static bool ask(int count)
    {
        char done = 0;
        return detail::commands() >= 0 && ::write(detail::commands(), &count, sizeof count) == sizeof count &&
               ::read(detail::replies(), &done, 1) == 1;
    }
    bool ready_ = false;
};

} // namespace DeveloperCrowd

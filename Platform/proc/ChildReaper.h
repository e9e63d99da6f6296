#pragma once

#include <QtGlobal>

#include <mutex>

namespace Platform {

// Waits for the children of this process that nobody else waits for: the
// programs it opens, and, once it is the child subreaper, every orphan of
// what it started, so none stays a zombie. Woken by SIGCHLD (the handler
// before ours is still called), it reaps on a thread of its own. With the
// handler in place a child's end may interrupt a poll or an epoll_wait in
// any thread (EINTR), which every such loop here retries.
//
// Code that waits for its own child makes the child inside a `Spawning` and
// releases it once reaped: the reaper never takes a registered child's exit
// status. Children in this process's own process group are left alone too:
// QProcess keeps its children there and waits for each itself. Everything
// else we start is put in a group or session of its own (our tools and runs,
// the programs QProcess starts detached), and so is what it leaves to us.
namespace ChildReaper {

// Starts reaping (once for the process; later calls do nothing).
void start();

// Makes this process the child subreaper, so the orphans of what it started
// come to it instead of to init, and starts reaping them.
void adoptOrphans();

// Held while a child is made: the reaper waits until it is registered, so it
// cannot take the child's status between its birth and `own`.
class Spawning {
public:
    Spawning();
    ~Spawning() = default;
    Spawning(const Spawning &) = delete;
    Spawning &operator=(const Spawning &) = delete;

    // The child is the caller's to wait for (a pid <= 0 registers nothing);
    // the reaper may go on.
    void own(qint32 pid);

private:
    std::unique_lock<std::mutex> lock_;
};

// The owner has reaped its child: the pid is no longer registered.
void release(qint32 pid);

// The owner will not wait for its child after all: the reaper takes it as
// soon as it has ended (starting if it had not yet).
void leave(qint32 pid);

} // namespace ChildReaper
} // namespace Platform

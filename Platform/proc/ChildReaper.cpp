#include "Platform/proc/ChildReaper.h"

#include "Platform/proc/ProcParse.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace Platform::ChildReaper {

namespace {

struct Registry {
    std::mutex mutex;
    // Children whose owners wait for them, counted: a pid reaped and then
    // released by one owner may already be another's new child.
    QHash<qint32, int> owned;
};

Registry &registry()
{
    // Never destroyed: a child may still be run from a worker thread while
    // the process exits, after the statics are gone.
    static Registry *r = new Registry;
    return *r;
}

// Written by the SIGCHLD handler and by `leave`; the reaper waits on it.
int wakeFd = -1;
struct sigaction previousAction {};

void poke()
{
    const quint64 one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeFd, &one, sizeof one);
}

void onChild(int signal, siginfo_t *info, void *context)
{
    const int saved = errno;
    poke();
    // Whoever handled SIGCHLD before us still hears of it.
    if (previousAction.sa_handler != SIG_DFL && previousAction.sa_handler != SIG_IGN) {
        if (previousAction.sa_flags & SA_SIGINFO)
            previousAction.sa_sigaction(signal, info, context);
        else
            previousAction.sa_handler(signal);
    }
    errno = saved;
}

QList<qint32> readPids(const QString &path)
{
    QFile file(path);
    QList<qint32> out;
    if (!file.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray &word : file.readAll().split(' '))
        if (const qint32 pid = word.trimmed().toInt(); pid > 0)
            out.append(pid);
    return out;
}

// Our children, from each thread's list where the kernel keeps one, else
// from the parent of every process.
QList<qint32> children()
{
    const QDir tasks(QStringLiteral("/proc/self/task"));
    const QStringList threads = tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (!threads.isEmpty() && QFile::exists(tasks.filePath(threads.first() + QStringLiteral("/children")))) {
        QList<qint32> out;
        for (const QString &tid : threads)
            out += readPids(tasks.filePath(tid + QStringLiteral("/children")));
        return out;
    }
    QList<qint32> out;
    const qint32 self = qint32(::getpid());
    for (const QString &name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/") + name + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        if (const auto s = ProcTable::parseStat(stat.read(4096)); s && s->ppid == self)
            out.append(name.toInt());
    }
    return out;
}

// Reaps every child that has ended and is nobody else's.
void sweep()
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    const pid_t ownGroup = ::getpgrp();
    for (const qint32 pid : children()) {
        if (r.owned.contains(pid) || ::getpgid(pid) == ownGroup)
            continue;
        // Only one that has ended: a running child is left as it is.
        siginfo_t info{};
        ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG);
    }
}

void run()
{
    for (;;) {
        pollfd fd{wakeFd, POLLIN, 0};
        if (::poll(&fd, 1, -1) < 0 && errno != EINTR)
            return;
        quint64 count = 0;
        [[maybe_unused]] const ssize_t n = ::read(wakeFd, &count, sizeof count);
        sweep();
    }
}

} // namespace

void start()
{
    static std::once_flag once;
    std::call_once(once, [] {
        wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wakeFd < 0)
            return;
        struct sigaction action {};
        action.sa_sigaction = onChild;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGCHLD, &action, &previousAction);
        // Whatever ended before the handler was there is looked at at once.
        poke();
        std::thread reaper(run);
        ::pthread_setname_np(reaper.native_handle(), "child-reaper");
        reaper.detach();
    });
}

void adoptOrphans()
{
    start();
    ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
}

Spawning::Spawning() : lock_(registry().mutex) {}

void Spawning::own(qint32 pid)
{
    if (pid > 0)
        ++registry().owned[pid];
    lock_.unlock();
}

void release(qint32 pid)
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    const auto it = r.owned.find(pid);
    if (it != r.owned.end() && --*it <= 0)
        r.owned.erase(it);
}

void leave(qint32 pid)
{
    release(pid);
    start();
    if (wakeFd >= 0)
        poke();
}

} // namespace Platform::ChildReaper

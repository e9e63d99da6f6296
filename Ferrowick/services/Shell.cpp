/*
 * Launches tools through Platform::ChildProcess and turns the outcome into a Result, either
 * blocking or on a thread pool, and finds tools by testing paths in order. A launch failure comes
 * back as an ordinary Result, so callers tell it by its status. The asynchronous form runs the
 * blocking one on a worker, so both give the same results.
 */
#include "Ferrowick/services/Shell.h"

#include "Platform/proc/ChildProcess.h"

#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace Shell {

namespace {

QString describeError(const QString &tool, int error)
{
    char buffer[256];
    // This form of strerror_r returns the text, which need not lie in buffer, so only the returned
    // pointer is read.
    const char *text = strerror_r(error, buffer, sizeof buffer);
    return tool + QStringLiteral(": ") + QString::fromLocal8Bit(text);
}

std::chrono::milliseconds timeoutDuration(double seconds)
{
    if (!(seconds > 0)) // zero, negative or not a number: the deadline is now
        return std::chrono::milliseconds::zero();
    constexpr double longest = 10.0 * 365 * 24 * 3600; // far enough to mean "never"
    // Rounding up keeps a tiny positive time-out from becoming an immediate one: 0.0004 s is 0.4
    // ms and gives 1 ms. The cap keeps even infinity within qint64.
    return std::chrono::milliseconds(qint64(std::ceil(std::min(seconds, longest) * 1000)));
}

QThreadPool &utilityPool()
{
    // Never destroyed: at exit a pool's destructor would wait for tools still running.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        // Each running tool blocks one thread, so small machines still get 8: 2 cores give 8, 8
        // cores give 16. Further runs wait in the queue.
        p->setMaxThreadCount(std::max(8, QThread::idealThreadCount() * 2));
        p->setThreadPriority(QThread::LowPriority);
        return p;
    }();
    return *pool;
}

} // namespace

Result run(const QString &tool, const QStringList &arguments, const std::optional<QString> &cwd, double timeout)
{
    const auto child = Platform::ChildProcess::run(tool, arguments, cwd, timeoutDuration(timeout));
    if (!child.started)
        return {QString(), describeError(tool, child.launchError), -1};
    return {QString::fromUtf8(child.standardOutput), QString::fromUtf8(child.standardError), child.status};
}

QFuture<Result> runAsync(const QString &tool, const QStringList &arguments, const std::optional<QString> &cwd,
                         double timeout)
{
    // Captures copies, since the caller's arguments may be gone when a thread is free. The
    // time-out starts with the run, not while queued.
    return QtConcurrent::run(&utilityPool(), [=] { return run(tool, arguments, cwd, timeout); });
}

const QStringList &searchDirectories()
{
    static const QStringList directories = {
        QStringLiteral("/usr/local/bin"), QStringLiteral("/opt/homebrew/bin"), QStringLiteral("/usr/bin"),
        QStringLiteral("/bin"),           QStringLiteral("/usr/sbin"),         QStringLiteral("/sbin"),
    };
    return directories;
}

std::optional<QString> which(const QString &name, const QStringList &candidates)
{
    return which(name, candidates, searchDirectories());
}

std::optional<QString> which(const QString &name, const QStringList &candidates, const QStringList &directories)
{
    // Candidates are tested as full paths; name is not appended to them.
    for (const QString &candidate : candidates)
        if (Platform::ChildProcess::isExecutableFile(candidate))
            return candidate;
    for (const QString &directory : directories) {
        const QString path = directory + QLatin1Char('/') + name;
        if (Platform::ChildProcess::isExecutableFile(path))
            return path;
    }
    return std::nullopt;
}

} // namespace Shell

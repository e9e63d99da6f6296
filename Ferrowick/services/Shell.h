#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>

#include <optional>

// Runs command-line tools directly (no shell, no argument parsing, environment
// inherited), with standard input from the null device, both output streams
// captured and a hard time-out. Nothing here throws or retries.
namespace Shell {

struct Result {
    QString stdout;    // decoded as UTF-8, invalid sequences replaced by U+FFFD
    QString stderr;    // the same; the launch error's description when the tool could not start
    qint32 status = 0; // exit status, the signal's number when a signal ended it, -1 when not started

    friend bool operator==(const Result &, const Result &) = default;
};

// Runs the tool at an absolute path with its arguments, in cwd when given, and
// blocks until it has exited and its output is collected. At the time-out the
// tool's process group gets SIGTERM, and SIGKILL 2 s later; output is read
// until shortly after the tool exits, so a background process that keeps the
// pipes open cannot hold the caller. Call it off the GUI thread.
Result run(const QString &tool, const QStringList &arguments, const std::optional<QString> &cwd, double timeout);

// The same run as one work item on the shared low-priority pool.
QFuture<Result> runAsync(const QString &tool, const QStringList &arguments, const std::optional<QString> &cwd,
                         double timeout);

// The folders searched after the caller's candidates, in order.
const QStringList &searchDirectories();

// The first candidate that is an executable file for this user; failing that,
// the tool name in the first of searchDirectories() where it is one.
std::optional<QString> which(const QString &name, const QStringList &candidates);

// As above with other folders in place of searchDirectories().
std::optional<QString> which(const QString &name, const QStringList &candidates, const QStringList &directories);

} // namespace Shell

#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace Platform {

// A command-line tool run to its end as a child process: posix_spawn in a
// process group of its own, standard input from the null device, both output
// streams on close-on-exec pipes drained together with poll, the exit
// watched through a pidfd. The time-out is hard: at the deadline the group
// gets SIGTERM and, 2 s later, SIGKILL; output is read until shortly after
// the tool exits, so a background process that keeps the pipes open cannot
// hold the caller.
namespace ChildProcess {

struct Result {
    bool started = false;
    int launchError = 0; // errno of the failed launch when not started
    QByteArray standardOutput;
    QByteArray standardError;
    // The exit status, or the signal's number when a signal ended the tool;
    // -1 when it was not started or its end could not be read.
    qint32 status = -1;
};

// Blocks until the tool has exited and its output is collected. The
// environment is inherited, SIGPIPE is back at its default and no signal is
// blocked in the tool, whatever this process uses.
Result run(const QString &program, const QStringList &arguments, const std::optional<QString> &cwd,
           std::chrono::milliseconds timeout);

// A regular file this user may execute.
bool isExecutableFile(const QString &path);

} // namespace ChildProcess
} // namespace Platform

#pragma once

#include <QSet>
#include <QString>

namespace Platform {

// Sends a signal to another process only while its pid still names the
// process that was chosen: the start ticks recorded then must match the ones
// read after the process was pinned by a pidfd.
namespace ProcessSignal {

enum class Outcome {
    sent,
    skippedIdentity, // gone, or the pid now names another process
    refused,         // pid ≤ 1, our own pid or a protected pid
    failed,          // the kernel refused; see `error`
};

struct Result {
    Outcome outcome = Outcome::failed;
    int error = 0; // errno when `failed`
    friend bool operator==(const Result &, const Result &) = default;
};

// How the target is pinned: a pidfd from pidfd_open, or (on kernels without
// it) a /proc/<pid> directory descriptor.
enum class Pin { pidfd, procDirectory };

// Signals `pid` when its start ticks still equal `startTicks`. pid ≤ 1, our
// own pid and the pids in `protectedPids` (the user's service manager) are
// never signalled.
Result send(qint32 pid, quint64 startTicks, int signal, const QSet<qint32> &protectedPids = {},
            Pin pin = Pin::pidfd);

} // namespace ProcessSignal
} // namespace Platform

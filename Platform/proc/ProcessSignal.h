#pragma once

#include "Platform/base/UniqueFd.h"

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

// One chosen process held by a descriptor once its start ticks were checked.
// Every signal sent through it reaches that process while it lives and nothing
// once it is gone, even after its pid has been given to another process; so
// a signal sent long after the choice (the SIGKILL after a grace period) needs
// no second look-up by pid.
class Pinned {
public:
    // Holds no process; every signal answers `refused`.
    Pinned() = default;

    // Pins `pid` when its start ticks, read after the descriptor is opened,
    // equal `startTicks`. pid ≤ 1, our own pid and `protectedPids` (the
    // user's service manager) are never pinned.
    static Pinned open(qint32 pid, quint64 startTicks, const QSet<qint32> &protectedPids = {}, Pin pin = Pin::pidfd);

    // Whether a process is held; otherwise `refusal` says why not.
    bool valid() const { return fd_.valid(); }
    const Result &refusal() const { return refusal_; }
    qint32 pid() const { return pid_; }
    quint64 startTicks() const { return startTicks_; }

    Result signal(int signal) const;

private:
    qint32 pid_ = 0;
    quint64 startTicks_ = 0;
    UniqueFd fd_;
    Result refusal_{Outcome::refused, 0};
};

// Pins and signals in one step: `pid` is signalled when its start ticks still
// equal `startTicks`.
Result send(qint32 pid, quint64 startTicks, int signal, const QSet<qint32> &protectedPids = {}, Pin pin = Pin::pidfd);

} // namespace ProcessSignal
} // namespace Platform

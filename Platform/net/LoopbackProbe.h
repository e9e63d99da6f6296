#pragma once

#include "Core/HealthClassifier.h"
#include "Platform/base/CancelEvent.h"

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <chrono>
#include <functional>
#include <optional>

namespace Platform {

// TCP connections to our own loopback addresses, made to ask a local server
// who it is: connect, send one request, receive once. Every failure becomes
// an outcome; nothing here throws.
namespace LoopbackProbe {

enum class Family { IPv4, IPv6 };

using Outcome = Core::HealthClassifier::ProbeOutcome;

// The most a probe takes of an answer.
inline constexpr qsizetype answerLimit = 256;
// The most a probe that reads a whole answer takes of it.
inline constexpr qsizetype wholeAnswerLimit = 16 * 1024;

// How much of an answer a probe waits for: its first receive (at most
// `answerLimit` bytes), or everything until the server ends the stream, up
// to `wholeAnswerLimit` bytes (what came within the time is the answer).
enum class Reading { once, whole };

// One connection to 127.0.0.1 or ::1.
struct Attempt {
    quint16 port = 0;
    Family family = Family::IPv4;
    friend bool operator==(const Attempt &, const Attempt &) = default;
};

// Called as an attempt ends, with its outcome; may name one more attempt,
// which starts at once.
using Finished = std::function<std::optional<Attempt>(const Attempt &, const Outcome &)>;

// Makes every attempt at the same time, on the calling thread: non-blocking
// sockets in one poll loop, however many there are, so the whole run takes
// about as long as its slowest attempt. Each attempt connects within
// `timeout` (else timed out; a failed connection is refused), sends `request`
// once (no SIGPIPE) and receives once within `timeout`, at most 256 bytes
// (else silent). Blocks until no attempt is left, or until `abandon` is set:
// the attempts in flight then end at once, with no outcome.
void askAll(const QList<Attempt> &attempts, const QByteArray &request, std::chrono::milliseconds timeout,
            const Finished &finished, const CancelEvent *abandon = nullptr);

// One attempt, the same way, reading as asked; nothing when abandoned.
std::optional<Outcome> ask(quint16 port, Family family, const QByteArray &request, std::chrono::milliseconds timeout,
                           const CancelEvent *abandon = nullptr, Reading reading = Reading::once);

} // namespace LoopbackProbe
} // namespace Platform

#pragma once

#include "Core/HealthClassifier.h"
#include "Platform/CancelEvent.h"

#include <QByteArray>
#include <QtGlobal>

#include <chrono>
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

// Connects to 127.0.0.1 or ::1 on `port` within `timeout`, sends `request`
// once (no SIGPIPE), and receives once within `timeout`, at most 256 bytes.
// Blocking. Refused when the connection fails, timed out when it is not made
// in time, silent when nothing arrives. Once `abandon` is set the probe ends
// at once, with nothing.
std::optional<Outcome> ask(quint16 port, Family family, const QByteArray &request,
                           std::chrono::milliseconds timeout, const CancelEvent *abandon = nullptr);

} // namespace LoopbackProbe
} // namespace Platform

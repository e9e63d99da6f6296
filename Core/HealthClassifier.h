#pragma once

#include "Core/PortHealth.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <variant>

// The protocol side of the port health probe: the fixed request it writes and
// the reading of what came back. Pure functions, callable from any thread.
namespace Core::HealthClassifier {

// What one probe of a port got.
struct ProbeOutcome {
    struct Bytes { // the port answered; the first bytes as received
        QByteArray data;
        friend bool operator==(const Bytes &, const Bytes &) = default;
    };
    struct Refused { // no connection could be made
        friend bool operator==(const Refused &, const Refused &) = default;
    };
    struct Timeout { // not connected within the time limit
        friend bool operator==(const Timeout &, const Timeout &) = default;
    };
    struct Silent { // connected and asked, but nothing came back
        friend bool operator==(const Silent &, const Silent &) = default;
    };

    std::variant<Bytes, Refused, Timeout, Silent> value;

    static ProbeOutcome bytes(const QByteArray &data) { return {Bytes{data}}; }
    static ProbeOutcome refused() { return {Refused{}}; }
    static ProbeOutcome timeout() { return {Timeout{}}; }
    static ProbeOutcome silent() { return {Silent{}}; }

    friend bool operator==(const ProbeOutcome &, const ProbeOutcome &) = default;
};

// The 77-byte HTTP/1.0 request sent to every probed port, sent as UTF-8.
QString request();

// Turns one probe's outcome into the port's health. Total: every input gives a value.
PortHealth classify(quint16 port, const ProbeOutcome &outcome);

// Whether the health came from an HTTP answer, healthy or not: the server
// speaks HTTP. A refused, silent or timed-out port, a known service and a
// port not probed yet do not.
bool answeredHTTP(const PortHealth &health);

} // namespace Core::HealthClassifier

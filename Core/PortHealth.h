#pragma once

#include <QHashFunctions>
#include <QString>
#include <QtGlobal>
#include <variant>

namespace Core {

// What a probe of a listening port found out.
struct PortHealth {
    struct Unknown { // not probed yet
        friend bool operator==(const Unknown &, const Unknown &) = default;
    };
    struct Healthy { // answered HTTP with a status below 500
        qint64 status = 0;
        friend bool operator==(const Healthy &, const Healthy &) = default;
    };
    struct Unhealthy { // refused, silent past the limit, or a bad/5xx answer
        QString reason;
        friend bool operator==(const Unhealthy &, const Unhealthy &) = default;
    };
    struct Service { // a known service by port or by its greeting
        QString name;
        friend bool operator==(const Service &, const Service &) = default;
    };

    std::variant<Unknown, Healthy, Unhealthy, Service> value;

    static PortHealth unknown() { return {Unknown{}}; }
    static PortHealth healthy(qint64 status) { return {Healthy{status}}; }
    static PortHealth unhealthy(const QString &reason) { return {Unhealthy{reason}}; }
    static PortHealth service(const QString &name) { return {Service{name}}; }

    bool isHealthy() const { return std::holds_alternative<Healthy>(value); }
    bool isService() const { return std::holds_alternative<Service>(value); }

    // The one-line text shown beside a port.
    QString summary() const;

    friend bool operator==(const PortHealth &, const PortHealth &) = default;
};

size_t qHash(const PortHealth &h, size_t seed = 0) noexcept;

} // namespace Core

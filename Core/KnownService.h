#pragma once

#include <QHash>
#include <QLatin1String>
#include <QString>
#include <QtGlobal>
#include <optional>

// The well-known service ports and the image names of database containers.
namespace Core::KnownService {

// Port to service name. A name ending in "?" is only a guess and counts as
// no known service. Built once on first use; safe to touch from any thread.
const QHash<quint16, QString> &byPort();

// Searched case-insensitively anywhere in a container's image name.
inline constexpr QLatin1String dbImagePattern{
    "postgres|redis|mongo|mysql|mariadb|rabbitmq|elasticsearch|kafka|memcached|valkey"};

// The service name of a port, unless the port has none or only a guessed one.
std::optional<QString> name(quint16 port);

} // namespace Core::KnownService

#pragma once

#include <QByteArray>
#include <QHashFunctions>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace Core {

// One Homebrew service as the service tool reports it in JSON.
struct BrewService {
    QString name; // the list identity
    bool running = false;
    std::optional<qint32> pid;
    std::optional<QString> status;

    const QString &id() const { return name; }

    // One object with "name" (string) and "running" (boolean) required and
    // "pid" (integer) and "status" (string) optional; a null optional counts
    // as absent. Anything else missing or mistyped gives nothing.
    static std::optional<BrewService> fromJson(const QJsonValue &value);
    // A JSON array of such objects. One bad entry fails the whole list.
    static std::optional<QList<BrewService>> listFromJson(const QByteArray &json);

    friend bool operator==(const BrewService &, const BrewService &) = default;
};

size_t qHash(const BrewService &s, size_t seed = 0) noexcept;

} // namespace Core

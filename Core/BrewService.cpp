/*
 * Turns the service tool's JSON into records, strictly: the list parser runs each array entry
 * through the single-object parser and gives up at the first that fails. The hash covers the four
 * fields that equality compares.
 */
#include "Core/BrewService.h"

#include "Core/JsonValue.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace Core {

std::optional<BrewService> BrewService::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto name = Json::string(o.value(QLatin1String("name")));
    const auto running = Json::boolean(o.value(QLatin1String("running")));
    // The result has two layers: the outer optional is empty when the member is mistyped, the
    // inner one when it is absent or null. So !pid below rejects the object, while *pid may itself
    // be empty.
    const auto pid = Json::optionalMember<qint32>(o, QStringLiteral("pid"),
                                                  [](const QJsonValue &v) { return Json::integerAs<qint32>(v); });
    const auto status =
        Json::optionalMember<QString>(o, QStringLiteral("status"), [](const QJsonValue &v) { return Json::string(v); });
    if (!name || !running || !pid || !status)
        return std::nullopt;
    return BrewService{*name, *running, *pid, *status};
}

std::optional<QList<BrewService>> BrewService::listFromJson(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    // An empty array passes and gives an empty list, which a caller can tell from the nullopt of
    // unreadable input.
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    QList<BrewService> services;
    for (const QJsonValue &entry : doc.array()) {
        auto service = fromJson(entry);
        if (!service)
            return std::nullopt;
        services.append(*service);
    }
    return services;
}

size_t qHash(const BrewService &s, size_t seed) noexcept
{
    size_t h = qHashMulti(seed, s.name, s.running);
    // The flag mixed in first tells an absent pid from a present 0.
    h = s.pid ? qHashMulti(h, true, *s.pid) : qHashMulti(h, false);
    return s.status ? qHashMulti(h, true, *s.status) : qHashMulti(h, false);
}

} // namespace Core

/*
 * Converts one history point to and from a JSON object and hashes it. Both conversions must agree
 * on the same four keys, and the number handling is left to the Json helpers. Decoding is all or
 * nothing: a missing or mistyped part gives no sample at all.
 */
#include "Core/HistorySample.h"

#include "Core/JsonValue.h"

#include <QHashFunctions>

namespace Core {

QJsonObject HistorySample::toJson() const
{
    QJsonObject appsObject;
    for (auto it = apps.cbegin(); it != apps.cend(); ++it)
        appsObject.insert(it.key(), Json::fromUnsigned(it.value()));
    return QJsonObject{
        {QStringLiteral("t"), Json::fromDate(t)},
        {QStringLiteral("used"), Json::fromUnsigned(used)},
        {QStringLiteral("pressure"), pressure},
        {QStringLiteral("apps"), appsObject},
    };
}

std::optional<HistorySample> HistorySample::fromJson(const QJsonValue &json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject o = json.toObject();
    const auto t = Json::date(o.value(QLatin1String("t")));
    const auto used = Json::unsignedInteger(o.value(QLatin1String("used")));
    const auto pressure = Json::integerAs<qint64>(o.value(QLatin1String("pressure")));
    const QJsonValue appsValue = o.value(QLatin1String("apps"));
    if (!t || !used || !pressure || !appsValue.isObject())
        return std::nullopt;

    // One unreadable footprint rejects the whole sample, so an app is never silently dropped; an
    // empty object is accepted.
    const QJsonObject appsObject = appsValue.toObject();
    QHash<QString, quint64> apps;
    apps.reserve(appsObject.size());
    for (auto it = appsObject.constBegin(); it != appsObject.constEnd(); ++it) {
        const auto bytes = Json::unsignedInteger(it.value());
        if (!bytes)
            return std::nullopt;
        apps.insert(it.key(), *bytes);
    }
    return HistorySample{*t, *used, *pressure, apps};
}

size_t qHash(const HistorySample &sample, size_t seed) noexcept
{
    // The apps are combined with a commutative sum so that the hash does
    // not depend on the order the map happens to iterate in.
    size_t apps = 0;
    for (auto it = sample.apps.cbegin(); it != sample.apps.cend(); ++it)
        apps += qHashMulti(0, it.key(), it.value());
    // Adding 0.0 turns -0.0 into 0.0, so two times that compare equal also feed equal values to
    // the hash.
    return qHashMulti(seed, sample.t.secondsSince1970 + 0.0, sample.used, sample.pressure, apps);
}

} // namespace Core

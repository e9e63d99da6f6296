/*
 * Turns a widget snapshot into compact JSON and back, and decides whether a new one differs enough
 * from an earlier one to matter. Decoding runs from bytes to document to object, then through one
 * helper per nested type; a failure at any level travels up as an empty optional, so callers get a
 * whole snapshot or none. The key strings in toJson and in the decoders must stay the same, since
 * nothing else ties the two directions together.
 */
#include "Core/WidgetSnapshot.h"

#include "Core/JsonValue.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace Core {

namespace {

// Relative change of `now` against `before`, measured on `total`.
double shareMoved(quint64 now, quint64 before, quint64 total)
{
    // The smaller is taken from the larger because the operands are unsigned: 3 - 5 would wrap to
    // a huge number. The caller must rule out a zero total.
    const quint64 distance = now > before ? now - before : before - now;
    return double(distance) / double(total);
}

// The share of the total that counts as a change: on 16 GiB of memory, about 328 MiB.
constexpr double meaningfulShare = 0.02;

std::optional<WidgetSnapshot::App> appFromJson(const QJsonValue &json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject o = json.toObject();
    const auto name = Json::string(o.value(QLatin1String("name")));
    const auto bytes = Json::unsignedInteger(o.value(QLatin1String("bytes")));
    if (!name || !bytes)
        return std::nullopt;
    return WidgetSnapshot::App{*name, *bytes};
}

std::optional<WidgetSnapshot::Server> serverFromJson(const QJsonValue &json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject o = json.toObject();
    const auto port = Json::integerAs<quint16>(o.value(QLatin1String("port")));
    const auto name = Json::string(o.value(QLatin1String("name")));
    const auto healthy = Json::boolean(o.value(QLatin1String("healthy")));
    if (!port || !name || !healthy)
        return std::nullopt;
    return WidgetSnapshot::Server{*port, *name, *healthy};
}

// One element that fails to decode discards the whole list rather than being skipped, so a
// shortened list can't pass for the real one. An empty array is valid and gives an empty list.
template <typename T, typename Decode>
std::optional<QList<T>> listFromJson(const QJsonValue &json, Decode decode)
{
    if (!json.isArray())
        return std::nullopt;
    const QJsonArray array = json.toArray();
    QList<T> result;
    result.reserve(array.size());
    for (const QJsonValue &value : array) {
        auto element = decode(value);
        if (!element)
            return std::nullopt;
        result.append(std::move(*element));
    }
    return result;
}

} // namespace

double WidgetSnapshot::fractionUsed() const
{
    if (memoryTotal == 0)
        return 0;
    return double(memoryUsed) / double(memoryTotal);
}

// Exact comparisons come first, then the two measured shares. The time stamp and the apps' sizes
// are left out, so a snapshot that differs only there is not a change. With 16 GiB in total, going
// from 8 to 8.4 GiB used moves 0.025 and counts; going to 8.2 moves 0.0125 and does not.
bool WidgetSnapshot::differsMeaningfully(const std::optional<WidgetSnapshot> &previous) const
{
    if (!previous)
        return true;
    if (pressure != previous->pressure)
        return true;
    if (servers != previous->servers)
        return true;
    if (topApps.size() != previous->topApps.size())
        return true;
    for (qsizetype i = 0; i < topApps.size(); ++i) {
        // Compared by position, so two apps swapping places count as a change even though the set
        // of names is the same.
        if (topApps[i].name != previous->topApps[i].name)
            return true;
    }
    if (memoryTotal != 0 && shareMoved(memoryUsed, previous->memoryUsed, memoryTotal) >= meaningfulShare)
        return true;
    // Without a disk total there is no share to measure, and the memory test above has already had
    // its say.
    if (diskTotal == 0)
        return false;
    return shareMoved(diskFree, previous->diskFree, diskTotal) >= meaningfulShare;
}

// Built once and shared by reference afterwards. Its figures give fractionUsed() 11/16, or 0.6875.
// The values are matched to the fields by position, so they follow the declaration order.
const WidgetSnapshot &WidgetSnapshot::placeholder()
{
    static const WidgetSnapshot sample{
        Date::now(),
        11811160064, // 11 GiB
        17179869184, // 16 GiB
        0,
        128849018880, // 120 GiB
        536870912000, // 500 GiB
        {{QStringLiteral("Xcode"), 3221225472},
         {QStringLiteral("Safari"), 2147483648},
         {QStringLiteral("Slack"), 1073741824}},
        {{3000, QStringLiteral("web"), true}, {5432, QStringLiteral("postgres"), true}},
    };
    return sample;
}

QJsonObject WidgetSnapshot::toJson() const
{
    QJsonArray apps;
    for (const App &app : topApps)
        apps.append(
            QJsonObject{{QStringLiteral("name"), app.name}, {QStringLiteral("bytes"), Json::fromUnsigned(app.bytes)}});
    QJsonArray serverArray;
    for (const Server &server : servers) {
        serverArray.append(QJsonObject{{QStringLiteral("port"), int(server.port)},
                                       {QStringLiteral("name"), server.name},
                                       {QStringLiteral("healthy"), server.healthy}});
    }
    return QJsonObject{
        {QStringLiteral("at"), Json::fromDate(at)},
        {QStringLiteral("memoryUsed"), Json::fromUnsigned(memoryUsed)},
        {QStringLiteral("memoryTotal"), Json::fromUnsigned(memoryTotal)},
        {QStringLiteral("pressure"), pressure},
        {QStringLiteral("diskFree"), Json::fromUnsigned(diskFree)},
        {QStringLiteral("diskTotal"), Json::fromUnsigned(diskTotal)},
        {QStringLiteral("topApps"), apps},
        {QStringLiteral("servers"), serverArray},
    };
}

QByteArray WidgetSnapshot::encoded() const { return QJsonDocument(toJson()).toJson(QJsonDocument::Compact); }

std::optional<WidgetSnapshot> WidgetSnapshot::fromJson(const QJsonValue &json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject o = json.toObject();
    const auto at = Json::date(o.value(QLatin1String("at")));
    const auto memoryUsed = Json::unsignedInteger(o.value(QLatin1String("memoryUsed")));
    const auto memoryTotal = Json::unsignedInteger(o.value(QLatin1String("memoryTotal")));
    const auto pressure = Json::integerAs<qint64>(o.value(QLatin1String("pressure")));
    const auto diskFree = Json::unsignedInteger(o.value(QLatin1String("diskFree")));
    const auto diskTotal = Json::unsignedInteger(o.value(QLatin1String("diskTotal")));
    const auto topApps = listFromJson<App>(o.value(QLatin1String("topApps")), appFromJson);
    const auto servers = listFromJson<Server>(o.value(QLatin1String("servers")), serverFromJson);
    // All fields are decoded before this single test, which also guards the dereferences below. A
    // reading of 0 is still a filled optional and passes.
    if (!at || !memoryUsed || !memoryTotal || !pressure || !diskFree || !diskTotal || !topApps || !servers)
        return std::nullopt;
    // Positional too: swapping two of the quint64 fields in the struct would still compile here
    // and silently exchange their values.
    return WidgetSnapshot{*at, *memoryUsed, *memoryTotal, *pressure, *diskFree, *diskTotal, *topApps, *servers};
}

std::optional<WidgetSnapshot> WidgetSnapshot::decode(const QByteArray &data)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    // Valid JSON is not enough: a top-level array parses without error but is turned away here.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return fromJson(document.object());
}

} // namespace Core

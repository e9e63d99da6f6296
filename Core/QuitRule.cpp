/*
 * Converts quit rules to compact JSON bytes and back. Both directions work rule by rule through
 * `toJson` and `fromJson`; minutes are clamped only on decoding, so encoding writes them as they
 * stand.
 */
#include "Core/QuitRule.h"

#include "Core/JsonValue.h"

#include <QHashFunctions>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>

namespace Core {

qint64 clampedQuitMinutes(qint64 minutes) { return std::clamp(minutes, QuitRule::minMinutes, QuitRule::maxMinutes); }

QJsonObject QuitRule::toJson() const
{
    return QJsonObject{
        {QStringLiteral("bundleID"), bundleID},
        {QStringLiteral("name"), name},
        {QStringLiteral("minutes"), minutes},
    };
}

std::optional<QuitRule> QuitRule::fromJson(const QJsonObject &object)
{
    const auto bundleID = Json::string(object.value(QStringLiteral("bundleID")));
    const auto name = Json::string(object.value(QStringLiteral("name")));
    // The full 64-bit range is accepted so that an extreme number is clamped below, not rejected
    // with its rule: 2 becomes 5 and 9999 becomes 480.
    const auto minutes = Json::integer(object.value(QStringLiteral("minutes")), INT64_MIN, INT64_MAX);
    if (!bundleID || !name || !minutes)
        return std::nullopt;
    return QuitRule{*bundleID, *name, clampedQuitMinutes(*minutes)};
}

size_t qHash(const QuitRule &rule, size_t seed) noexcept
{
    // Covers the same fields as the defaulted equality, so equal rules hash alike.
    return qHashMulti(seed, rule.bundleID, rule.name, rule.minutes);
}

QByteArray encodeQuitRules(const QList<QuitRule> &rules)
{
    QJsonArray array;
    for (const QuitRule &rule : rules)
        array.append(rule.toJson());
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

DecodedQuitRules decodeQuitRules(const QByteArray &data)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    // Empty input is a parse error and ends here as unreadable, whereas "[]" is readable with no
    // rules.
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return {};
    DecodedQuitRules decoded{{}, true};
    for (const QJsonValue &element : document.array()) {
        if (!element.isObject())
            continue;
        // Rules repeating a bundleID are all kept, in stored order.
        if (auto rule = QuitRule::fromJson(element.toObject()))
            decoded.rules.append(*rule);
    }
    return decoded;
}

} // namespace Core

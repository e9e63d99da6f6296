#pragma once

#include "Core/Date.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <cstdint>
#include <optional>

// Strict readers for JSON written by us or by other programs: a missing key,
// a wrong type, a fraction where a whole number belongs or a number out of the
// target's range yields nothing. Nothing here throws or asserts on input.
namespace Core::Json {

std::optional<QString> string(const QJsonValue &v);
std::optional<bool> boolean(const QJsonValue &v);
std::optional<double> number(const QJsonValue &v);
// Whole numbers in [min, max]; 3.0 counts as whole, 3.5 does not.
std::optional<qint64> integer(const QJsonValue &v, qint64 min, qint64 max);
std::optional<quint64> unsignedInteger(const QJsonValue &v, quint64 max = UINT64_MAX);
// Dates are stored as seconds since 2001-01-01 00:00:00 UTC.
std::optional<Date> date(const QJsonValue &v);

template <typename T>
std::optional<T> integerAs(const QJsonValue &v)
{
    if constexpr (std::is_unsigned_v<T>) {
        auto u = unsignedInteger(v, std::numeric_limits<T>::max());
        return u ? std::optional<T>(T(*u)) : std::nullopt;
    } else {
        auto i = integer(v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
        return i ? std::optional<T>(T(*i)) : std::nullopt;
    }
}

// An optional member: absent or null gives an empty value; a present value
// of the wrong type fails the decoding (the outer optional is empty).
template <typename T, typename Read>
std::optional<std::optional<T>> optionalMember(const QJsonObject &object, const QString &key, Read read)
{
    // Built in place: copying a disengaged inner optional copies its unset
    // payload, which GCC reports as maybe-uninitialised in optimised builds.
    using Result = std::optional<std::optional<T>>;
    const QJsonValue v = object.value(key);
    if (v.isUndefined() || v.isNull())
        return Result(std::in_place);
    auto decoded = read(v);
    if (!decoded)
        return std::nullopt;
    return Result(std::in_place, std::move(*decoded));
}

QJsonValue fromDate(Date d);
QJsonValue fromUnsigned(quint64 v);

} // namespace Core::Json

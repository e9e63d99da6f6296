/*
 * Reads JSON values into exact C++ types and writes dates and unsigned numbers back. The readers
 * test the JSON type first, because Qt's own conversions quietly return a default on a mismatch.
 * unsignedInteger builds on integer for the lower half of its range, and date builds on number.
 */
#include "Core/JsonValue.h"

#include <cmath>

namespace Core::Json {

std::optional<QString> string(const QJsonValue &v)
{
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

std::optional<bool> boolean(const QJsonValue &v)
{
    if (!v.isBool())
        return std::nullopt;
    return v.toBool();
}

std::optional<double> number(const QJsonValue &v)
{
    if (!v.isDouble())
        return std::nullopt;
    double d = v.toDouble();
    if (!std::isfinite(d))
        return std::nullopt;
    return d;
}

std::optional<qint64> integer(const QJsonValue &v, qint64 min, qint64 max)
{
    if (!v.isDouble())
        return std::nullopt;
    // Qt keeps integers that fit in 64 bits exactly; toInteger() reports
    // anything else (fractions, huge doubles) by returning the default.
    constexpr qint64 sentinel = std::numeric_limits<qint64>::min();
    qint64 i = v.toInteger(sentinel);
    // The sentinel is ambiguous, as -2^63 is also a legal value, so the double decides: 3.5 is
    // refused here, a stored -2^63 goes on.
    if (i == sentinel) {
        double d = v.toDouble();
        if (d != -9223372036854775808.0)
            return std::nullopt;
    }
    if (i < min || i > max)
        return std::nullopt;
    return i;
}

std::optional<quint64> unsignedInteger(const QJsonValue &v, quint64 max)
{
    if (!v.isDouble())
        return std::nullopt;
    if (auto i = integer(v, 0, std::numeric_limits<qint64>::max())) {
        if (quint64(*i) > max)
            return std::nullopt;
        return quint64(*i);
    }
    // Beyond 2^63 the value arrives as a double; accept it only when whole.
    double d = v.toDouble();
    // Negative numbers and fractions also get here after integer refuses them: -1 fails the 2^63
    // bound. The upper bound is exclusive because 2^64 does not fit quint64 and converting it
    // would be undefined.
    if (!std::isfinite(d) || d < 9223372036854775808.0 || d >= 18446744073709551616.0 || std::floor(d) != d)
        return std::nullopt;
    quint64 u = quint64(d);
    if (u > max)
        return std::nullopt;
    return u;
}

std::optional<Date> date(const QJsonValue &v)
{
    auto d = number(v);
    if (!d)
        return std::nullopt;
    return Date::fromReference(*d);
}

QJsonValue fromDate(Date d) { return QJsonValue(d.timeIntervalSinceReferenceDate()); }

QJsonValue fromUnsigned(quint64 v)
{
    // Above 2^63 - 1 the value is rounded to a double: 2^63 + 1 is stored as 2^63.
    if (v <= quint64(std::numeric_limits<qint64>::max()))
        return QJsonValue(qint64(v));
    return QJsonValue(double(v));
}

} // namespace Core::Json

#pragma once

#include <QHash>
#include <QString>
#include <optional>

// Hash helpers for record fields Qt has no qHash for.
namespace Core::HashSupport {

template <typename T>
size_t optional(const std::optional<T> &v, size_t seed) noexcept
{
    return v ? qHashMulti(seed, true, *v) : qHashMulti(seed, false);
}

// Order-independent, so equal dictionaries hash alike whatever their layout.
inline size_t dictionary(const QHash<QString, QString> &d, size_t seed) noexcept
{
    size_t sum = 0;
    for (auto it = d.cbegin(); it != d.cend(); ++it)
        sum += qHashMulti(0, it.key(), it.value());
    return qHashMulti(seed, d.size(), sum);
}

} // namespace Core::HashSupport

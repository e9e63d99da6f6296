#pragma once

#include <QByteArrayView>

#include <charconv>
#include <optional>
#include <type_traits>

namespace Platform {

// The one number parser for kernel text: the whole of `text` must be the
// number, in `base`, with no sign on an unsigned type, no spaces and no
// prefix. Anything else, or a value out of the type's range, gives nothing.
template <typename T>
std::optional<T> parseNumber(QByteArrayView text, int base = 10)
{
    static_assert(std::is_integral_v<T>);
    if (text.isEmpty())
        return std::nullopt;
    T value{};
    const char *last = text.data() + text.size();
    const auto [end, ec] = std::from_chars(text.data(), last, value, base);
    if (ec != std::errc() || end != last)
        return std::nullopt;
    return value;
}

} // namespace Platform

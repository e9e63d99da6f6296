#pragma once

#include "Platform/base/Numbers.h"

#include <QByteArrayView>
#include <QtGlobal>

#include <optional>

namespace Platform {

// The one set of helpers for the line-and-field text of procfs and sysfs
// ("Name:   value kB" lines, space-separated fields). Views into the text:
// nothing is copied.
namespace KernelText {

// Without leading and trailing spaces and tabs.
inline QByteArrayView trimmed(QByteArrayView text)
{
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t'))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t'))
        text.chop(1);
    return text;
}

// Calls `line` for each line of `text` (without its newline) until it
// returns false.
template <typename F>
void forEachLine(QByteArrayView text, F line)
{
    while (!text.isEmpty()) {
        const qsizetype nl = text.indexOf('\n');
        const QByteArrayView current = nl < 0 ? text : text.first(nl);
        if (!line(current))
            return;
        text = nl < 0 ? QByteArrayView() : text.sliced(nl + 1);
    }
}

// The n-th field of `text` (from 0), fields parted by runs of spaces and
// tabs; empty when there are fewer.
inline QByteArrayView field(QByteArrayView text, int n)
{
    for (int i = 0;; ++i) {
        text = trimmed(text);
        qsizetype end = 0;
        while (end < text.size() && text[end] != ' ' && text[end] != '\t')
            ++end;
        if (i == n || end == 0)
            return text.first(end);
        text = text.sliced(end);
    }
}

// "Name:   value" split at its first colon; nothing without one or without
// a name.
struct Entry {
    QByteArrayView name;
    QByteArrayView value;
};
inline std::optional<Entry> entry(QByteArrayView line)
{
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0)
        return std::nullopt;
    return Entry{line.first(colon), line.sliced(colon + 1)};
}

// A size as meminfo and status write it: "  1234 kB" is 1234 × 1024 bytes,
// a bare "1234" a plain count. Anything else gives nothing.
inline std::optional<quint64> size(QByteArrayView value)
{
    value = trimmed(value);
    quint64 scale = 1;
    if (value.endsWith("kB")) {
        value = trimmed(value.chopped(2));
        scale = 1024;
    }
    const auto number = parseNumber<quint64>(value);
    if (!number || *number > ~quint64(0) / scale)
        return std::nullopt;
    return *number * scale;
}

} // namespace KernelText
} // namespace Platform

/*
 * Turns the tool's text into byte counters per pid, and two sets of counters into rates per
 * second. `Baseline` holds the last reading and its time, passes both to `rates`, and then
 * replaces them with the new reading.
 */
#include "Core/NetTop.h"

#include <QStringView>
#include <optional>

namespace Core::NetTop {

namespace {

// A decimal number: an optional sign and ASCII digits only, no spaces, within
// [min, max]. Anything else gives nothing.
template <typename T>
std::optional<T> decimal(QStringView text, __int128 min, __int128 max)
{
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    // The limit is a magnitude: for qint32 a minus sign allows 2147483648, one more than a plus.
    // The 128-bit type holds that, and also a quint64 value with one digit too many. For byte
    // counts the negative limit is 0, so "-5" is refused.
    const __int128 limit = negative ? -min : max;
    __int128 value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
        if (value > limit)
            return std::nullopt;
    }
    return T(negative ? -value : value);
}

std::optional<qint32> pidOf(QStringView processColumn)
{
    // The name may hold dots itself, so the pid follows the last one: "a.b.12" gives 12.
    const qsizetype dot = processColumn.lastIndexOf(u'.');
    if (dot < 0)
        return std::nullopt;
    return decimal<qint32>(processColumn.mid(dot + 1), std::numeric_limits<qint32>::min(),
                           std::numeric_limits<qint32>::max());
}

std::optional<quint64> byteCount(QStringView field)
{
    return decimal<quint64>(field, 0, std::numeric_limits<quint64>::max());
}

} // namespace

QHash<qint32, Counter> parse(const QString &output)
{
    QHash<qint32, Counter> counters;
    // A heading line drops out by itself, since its columns do not parse as numbers.
    for (QStringView line : QStringView(output).split(u'\n', Qt::SkipEmptyParts)) {
        const auto fields = line.split(u',');
        if (fields.size() < 3)
            continue;
        const auto pid = pidOf(fields[0]);
        const auto in = byteCount(fields[1]);
        const auto out = byteCount(fields[2]);
        if (!pid || !in || !out)
            continue;
        counters.insert(*pid, Counter{*in, *out});
    }
    return counters;
}

QHash<qint32, Rate> rates(const QHash<qint32, Counter> &previous, const QHash<qint32, Counter> &current, double seconds)
{
    QHash<qint32, Rate> result;
    // Written as a negation so that NaN is refused along with zero and negative spans.
    if (!(seconds > 0))
        return result;
    for (auto it = current.cbegin(); it != current.cend(); ++it) {
        const auto before = previous.constFind(it.key());
        // A pid without an earlier reading has no difference to measure yet.
        if (before == previous.cend())
            continue;
        const Counter &now = it.value();
        // A counter that went back belongs to a reused pid or a restarted tool.
        if (now.bytesIn < before->bytesIn || now.bytesOut < before->bytesOut)
            continue;
        const Rate rate{double(now.bytesIn - before->bytesIn) / seconds,
                        double(now.bytesOut - before->bytesOut) / seconds};
        if (rate.inPerSec + rate.outPerSec > 0)
            result.insert(it.key(), rate);
    }
    return result;
}

std::optional<QHash<qint32, Rate>> Baseline::advance(const QHash<qint32, Counter> &current, double seconds)
{
    std::optional<QHash<qint32, Rate>> out;
    // An engaged but empty result means nothing moved or the time did not advance; no value means
    // there was nothing to compare with.
    if (!previous_.isEmpty())
        out = rates(previous_, current, seconds - seconds_);
    previous_ = current;
    seconds_ = seconds;
    return out;
}

} // namespace Core::NetTop

#pragma once

#include <QHash>
#include <QString>
#include <QtGlobal>

#include <optional>

// Per-process network byte counters from the comma-separated output of the
// per-process network statistics tool, and rates from two such readings.
namespace Core::NetTop {

struct Counter {
    quint64 bytesIn = 0;
    quint64 bytesOut = 0;

    friend bool operator==(const Counter &, const Counter &) = default;
};

struct Rate {
    double inPerSec = 0;
    double outPerSec = 0;

    double total() const { return inPerSec + outPerSec; }

    friend bool operator==(const Rate &, const Rate &) = default;
};

// Lines that are not "name.pid,bytesIn,bytesOut[,...]" are skipped; a later
// line for the same pid replaces an earlier one.
QHash<qint32, Counter> parse(const QString &output);

// Rates of the pids present in both readings whose counters did not go back
// and that moved any bytes; empty unless `seconds` is above 0.
QHash<qint32, Rate> rates(const QHash<qint32, Counter> &previous, const QHash<qint32, Counter> &current,
                          double seconds);

// The reading that rates are counted from. The first reading after a start
// or a drop, or after a reading with no process in it, only sets it.
class Baseline {
public:
    // The rates from the baseline to `current`, read at `seconds` on a clock
    // that only goes forward; nothing when there was no baseline.
    // `current` is the baseline from then on.
    std::optional<QHash<qint32, Rate>> advance(const QHash<qint32, Counter> &current, double seconds);
    void drop() { previous_.clear(); }

private:
    QHash<qint32, Counter> previous_;
    double seconds_ = 0;
};

} // namespace Core::NetTop

#pragma once

#include <QList>
#include <QtGlobal>
#include <variant>

// Decides from an application's footprint over a recent window whether it
// leaks: steady growth (a good straight-line fit), fast enough, and not the
// work of one single jump.
namespace Core::LeakDetector {

struct Config {
    double window = 2700;                       // seconds examined, ending now
    qint64 minPoints = 80;                      // fewest samples for a judgement
    double minSlopeBytesPerHour = 1073741824.0; // 1 GiB per hour
    double minR2 = 0.8;                         // least coefficient of determination
    double maxSingleJumpFraction = 0.5;         // largest share of the growth one step may add

    friend bool operator==(const Config &, const Config &) = default;
};

struct Sample {
    double t = 0;     // seconds, same clock as `now`
    double bytes = 0; // footprint
};

struct Leaking {
    double bytesPerHour = 0; // fitted growth rate
    double growth = 0;       // last minus first footprint in the window
    friend bool operator==(const Leaking &, const Leaking &) = default;
};
struct Insufficient {
    friend bool operator==(const Insufficient &, const Insufficient &) = default;
};
struct Stable {
    friend bool operator==(const Stable &, const Stable &) = default;
};

using Verdict = std::variant<Leaking, Insufficient, Stable>;

Verdict evaluate(const QList<Sample> &samples, double now, const Config &config = Config());

} // namespace Core::LeakDetector

#pragma once

#include <optional>

namespace Core {

// Turns a condition seen sample by sample into one event: it fires once the
// condition has held for `duration`, and can fire again only after it has
// stayed clear for `rearmAfter`. Times are seconds on any one clock.
class SustainedCondition {
public:
    SustainedCondition(double duration, double rearmAfter) : duration(duration), rearmAfter(rearmAfter) {}

    // True exactly on the call at which the condition fires.
    bool update(bool active, double now);

    double duration;
    double rearmAfter;
    std::optional<double> since;      // start of the current run of the condition
    std::optional<double> clearSince; // when it last became clear after firing

private:
    bool fired = false;
};

} // namespace Core

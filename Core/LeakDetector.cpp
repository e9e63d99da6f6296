/*
 * Fits a least-squares line through the samples in the window and reports a leak only if slope,
 * fit, net growth and largest step all pass.
 */
#include "Core/LeakDetector.h"

#include <algorithm>

namespace Core::LeakDetector {

Verdict evaluate(const QList<Sample> &samples, double now, const Config &config)
{
    QList<Sample> inWindow;
    for (const Sample &s : samples) {
        if (now - config.window <= s.t && s.t <= now)
            inWindow.append(s);
    }
    std::stable_sort(inWindow.begin(), inWindow.end(), [](const Sample &a, const Sample &b) { return a.t < b.t; });

    const qsizetype n = inWindow.size();
    // The samples must also span 90% of the window, 2430 of the default 2700 seconds. The n == 0
    // test protects first() and last() when minPoints is 0.
    if (n < config.minPoints || n == 0 || inWindow.last().t - inWindow.first().t < 0.9 * config.window)
        return Insufficient{};

    double meanT = 0, meanBytes = 0;
    for (const Sample &s : inWindow) {
        meanT += s.t;
        meanBytes += s.bytes;
    }
    meanT /= double(n);
    meanBytes /= double(n);

    double sxx = 0, sxy = 0, syy = 0;
    for (const Sample &s : inWindow) {
        const double dt = s.t - meanT;
        const double db = s.bytes - meanBytes;
        sxx += dt * dt;
        sxy += dt * db;
        syy += db * db;
    }
    // Samples that all share one time would make the slope a division by zero.
    if (!(sxx > 0))
        return Stable{};

    const double slope = sxy / sxx;
    // A flat series has syy 0, which may not be divided by.
    const double r2 = syy == 0 ? 0 : (sxy * sxy) / (sxx * syy);

    double maxJump = 0;
    for (qsizetype i = 0; i + 1 < n; ++i)
        maxJump = std::max(maxJump, inWindow[i + 1].bytes - inWindow[i].bytes);
    const double growth = inWindow.last().bytes - inWindow.first().bytes;

    const double bytesPerHour = slope * 3600;
    // At the default fraction, a growth of 1000 bytes with one step of 600 is Stable, since 600
    // exceeds 500.
    if (bytesPerHour >= config.minSlopeBytesPerHour && r2 >= config.minR2 && growth > 0 &&
        maxJump <= config.maxSingleJumpFraction * growth)
        return Leaking{bytesPerHour, growth};
    return Stable{};
}

} // namespace Core::LeakDetector

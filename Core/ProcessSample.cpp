#include "Core/ProcessSample.h"

#include "Core/HashSupport.h"

namespace Core {

std::optional<QString> ProcessSample::bundlePath() const
{
    static const QString marker = QStringLiteral(".app/Contents/");
    // The first occurrence names the outermost bundle, so a helper nested in
    // another bundle counts under the application that ships it.
    const auto at = path.indexOf(marker);
    if (at >= 0)
        return path.left(at) + QStringLiteral(".app");
    return bundleRoot;
}

size_t qHash(const ProcessSample &s, size_t seed) noexcept
{
    seed = qHashMulti(seed, s.pid, s.ppid, s.uid, s.name, s.path);
    seed = HashSupport::optional(s.footprint, seed);
    seed = qHashMulti(seed, s.cpuTimeNs, s.energyNJ, s.startTime.secondsSince1970 + 0.0);
    seed = HashSupport::optional(s.cwd, seed);
    seed = qHashMulti(seed, s.arguments);
    seed = HashSupport::dictionary(s.environment, seed);
    return HashSupport::optional(s.bundleRoot, seed);
}

} // namespace Core

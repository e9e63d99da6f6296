/*
 * Answers questions about a container from the text docker printed for it, and hashes it over the
 * fields equality compares.
 */
#include "Core/Container.h"

#include "Core/KnownService.h"

#include <QRegularExpression>

namespace Core {

bool Container::isRunning() const { return state == QLatin1String("running"); }

bool Container::isDatabase() const
{
    // Static, so the expression is compiled on the first call and not again for each container.
    static const QRegularExpression pattern(QString(KnownService::dbImagePattern),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern.match(image).hasMatch();
}

QString Container::shortImage() const
{
    const auto pieces = image.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // An empty image, or one of slashes only, leaves no pieces and comes back unchanged.
    return pieces.isEmpty() ? image : pieces.last();
}

namespace {
template <typename T>
size_t hashOptional(const std::optional<T> &v, size_t seed)
{
    // The flag tells an absent value from a present zero or empty string.
    return v ? qHashMulti(seed, true, *v) : qHashMulti(seed, false);
}
} // namespace

size_t qHash(const Container &c, size_t seed) noexcept
{
    size_t h = qHashMulti(seed, c.id, c.name, c.image, c.state, c.status, c.hostPorts);
    h = hashOptional(c.project, h);
    h = hashOptional(c.health, h);
    h = hashOptional(c.cpuPercent, h);
    h = hashOptional(c.memoryUsage, h);
    return hashOptional(c.memoryBytes, h);
}

} // namespace Core

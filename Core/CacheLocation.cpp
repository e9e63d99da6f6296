/*
 * Maps the cache categories to their section titles and back, and hashes a location over the
 * fields its equality compares. The reverse lookup tries each listed category against the switch,
 * so a title is written in one place; a category added to the enum has to join both allCategories
 * and the switch to be found.
 */
#include "Core/CacheLocation.h"

#include <QHashFunctions>

namespace Core {

const QList<CacheLocation::Category> &CacheLocation::allCategories()
{
    static const QList<Category> all{Category::xcode, Category::packages, Category::browsers, Category::tools};
    return all;
}

QString rawValue(CacheLocation::Category category)
{
    switch (category) {
    case CacheLocation::Category::xcode: return QStringLiteral("Xcode");
    case CacheLocation::Category::packages: return QStringLiteral("Package managers");
    case CacheLocation::Category::browsers: return QStringLiteral("Browsers");
    case CacheLocation::Category::tools: return QStringLiteral("Tools");
    }
    return {};
}

std::optional<CacheLocation::Category> CacheLocation::categoryFromRawValue(const QString &text)
{
    for (Category c : allCategories()) {
        // The match is exact: "Tools" is found, "tools" gives nothing.
        if (rawValue(c) == text)
            return c;
    }
    return std::nullopt;
}

size_t qHash(const CacheLocation &l, size_t seed) noexcept
{
    return qHashMulti(seed, l.id, l.name, l.symbol, int(l.category), l.paths, l.requiresQuit, l.needsFullDiskAccess,
                      l.note);
}

} // namespace Core

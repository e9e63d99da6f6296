#include "Ferrowick/model/HistoryKey.h"

#include "Platform/desktop/DesktopApps.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <optional>

namespace {

// The identifier of the installed application whose root is `path`: on this
// platform an application root stands for a bundle, and the desktop entry's
// id for its identifier.
std::optional<QString> bundleIdentifier(const QString &path)
{
    for (const auto &entry : Platform::DesktopApps::Index::installed().entries()) {
        if (entry.root == path && !entry.id.isEmpty())
            return entry.id;
    }
    return std::nullopt;
}

} // namespace

QString historyKey(const QString &groupKey)
{
    if (!groupKey.endsWith(QLatin1String(".app")))
        return groupKey;
    static QMutex mutex;
    static QHash<QString, QString> cache;
    // Held across the read so that each bundle is read once per process.
    QMutexLocker lock(&mutex);
    const auto it = cache.constFind(groupKey);
    if (it != cache.cend())
        return *it;
    const QString result = bundleIdentifier(groupKey).value_or(groupKey);
    cache.insert(groupKey, result);
    return result;
}

QString historyKeyOf(const Core::AppGroup &group) { return group.bundleID ? *group.bundleID : historyKey(group.key); }

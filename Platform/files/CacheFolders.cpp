/*
 * Looks up the cache folders and desktop ids kept for a catalog id, and expands a folder pattern
 * into an absolute path. A caller takes a Location from forCatalogId() and passes its paths one by
 * one through absolute() with the user's base folders. The rows hold unexpanded patterns, so one
 * constant table serves any Paths, and neither step looks at the disk.
 */
#include "Platform/files/CacheFolders.h"

#include <QHash>

namespace Platform::CacheFolders {

namespace {

const QHash<QString, Location> &table()
{
    // Built once, at the first lookup, and constant from then on. A row is the id, the paths, then
    // the desktop ids, which are left empty for the command-line tools.
    static const QHash<QString, Location> rows{
        {QStringLiteral("npm"), {{QStringLiteral("~/.npm/_cacache")}, {}}},
        {QStringLiteral("yarn"), {{QStringLiteral("$XDG_CACHE_HOME/yarn"), QStringLiteral("~/.yarn/berry/cache")}, {}}},
        {QStringLiteral("pnpm"), {{QStringLiteral("$XDG_DATA_HOME/pnpm/store")}, {}}},
        {QStringLiteral("bun"), {{QStringLiteral("~/.bun/install/cache")}, {}}},
        {QStringLiteral("gradle"), {{QStringLiteral("~/.gradle/caches")}, {}}},
        {QStringLiteral("spm"), {{QStringLiteral("$XDG_CACHE_HOME/org.swift.swiftpm")}, {}}},
        {QStringLiteral("homebrew"), {{QStringLiteral("$XDG_CACHE_HOME/Homebrew")}, {}}},
        {QStringLiteral("pip"), {{QStringLiteral("$XDG_CACHE_HOME/pip")}, {}}},
        {QStringLiteral("go"), {{QStringLiteral("$XDG_CACHE_HOME/go-build")}, {}}},
        {QStringLiteral("cargo"), {{QStringLiteral("~/.cargo/registry/cache")}, {}}},
        {QStringLiteral("playwright"), {{QStringLiteral("$XDG_CACHE_HOME/ms-playwright")}, {}}},
        {QStringLiteral("puppeteer"), {{QStringLiteral("~/.cache/puppeteer")}, {}}},
        {QStringLiteral("chrome"),
         {{QStringLiteral("$XDG_CACHE_HOME/google-chrome/*"),
           QStringLiteral("~/.var/app/com.google.Chrome/cache/google-chrome/*")},
          {QStringLiteral("google-chrome"), QStringLiteral("com.google.Chrome")}}},
        {QStringLiteral("brave"),
         {{QStringLiteral("$XDG_CACHE_HOME/BraveSoftware/Brave-Browser/*"),
           QStringLiteral("~/.var/app/com.brave.Browser/cache/BraveSoftware/Brave-Browser/*")},
          {QStringLiteral("brave-browser"), QStringLiteral("com.brave.Browser")}}},
        {QStringLiteral("edge"),
         {{QStringLiteral("$XDG_CACHE_HOME/microsoft-edge/*"),
           QStringLiteral("~/.var/app/com.microsoft.Edge/cache/microsoft-edge/*")},
          {QStringLiteral("microsoft-edge"), QStringLiteral("com.microsoft.Edge")}}},
        {QStringLiteral("firefox"),
         {{QStringLiteral("$XDG_CACHE_HOME/mozilla/firefox/*"),
           QStringLiteral("~/.var/app/org.mozilla.firefox/cache/mozilla/firefox/*"),
           QStringLiteral("~/snap/firefox/common/.cache/mozilla/firefox/*")},
          {QStringLiteral("firefox"), QStringLiteral("firefox-esr"), QStringLiteral("org.mozilla.firefox"),
           QStringLiteral("firefox_firefox")}}},
    };
    return rows;
}

} // namespace

std::optional<Location> forCatalogId(const QString &id)
{
    // The match is exact and case-sensitive: "npm" is found, "NPM" is not.
    const auto it = table().constFind(id);
    if (it == table().cend())
        return std::nullopt;
    return *it;
}

QString absolute(const QString &path, const Paths &paths)
{
    // The bases are references into `paths`, used only during this call. No prefix begins another,
    // so their order does not matter.
    const struct {
        QLatin1String prefix;
        const QString &base;
    } bases[] = {
        {QLatin1String("~/"), paths.home},
        {QLatin1String("$XDG_CACHE_HOME/"), paths.cacheHome},
        {QLatin1String("$XDG_DATA_HOME/"), paths.dataHome},
    };
    for (const auto &b : bases) {
        // The prefix includes its slash, so one is put back: with cacheHome "/home/me/.cache",
        // "$XDG_CACHE_HOME/pip" loses 16 characters and becomes "/home/me/.cache/pip".
        if (path.startsWith(b.prefix))
            return b.base + u'/' + path.mid(b.prefix.size());
    }
    // A path without a known prefix counts as relative to the home folder: ".npm/_cacache" gives
    // the same result as "~/.npm/_cacache".
    return paths.home + u'/' + path;
}

} // namespace Platform::CacheFolders

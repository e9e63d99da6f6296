/*
 * Builds the fixed list of cache locations on first use and tells whether a path contains a
 * fragment that marks user data. The two halves are independent here: building the list does not
 * run its paths through the test, so the test covers only the paths a caller hands to it. The
 * lists are function-local statics, which C++ initialises once even when several threads ask at
 * the same time.
 */
#include "Core/CacheCatalog.h"

#include "Core/Text.h"

namespace Core::CacheCatalog {

namespace {

using C = CacheLocation::Category;

// Each entry fills CacheLocation by position: id, name, symbol, category, paths, requiresQuit,
// needsFullDiskAccess, note. The neighbouring strings share a type, and so do the two string
// lists, so swapped values would still compile. The order of the entries is the order callers get.
QList<CacheLocation> buildCatalog()
{
    const QString webOnly = QStringLiteral("Web cache only. Cookies, history and passwords are untouched.");
    return {
        {"derived",
         "Xcode DerivedData",
         "hammer",
         C::xcode,
         {"Library/Developer/Xcode/DerivedData"},
         {},
         false,
         "Build products and indexes. Rebuilt on next build."},
        {"devicesupport",
         "iOS Device Support",
         "iphone",
         C::xcode,
         {"Library/Developer/Xcode/iOS DeviceSupport", "Library/Developer/Xcode/watchOS DeviceSupport",
          "Library/Developer/Xcode/tvOS DeviceSupport"},
         {},
         false,
         "Symbols copied from devices. Re-copied when a device connects."},
        {"simcaches",
         "Simulator caches",
         "ipad.and.iphone",
         C::xcode,
         {"Library/Developer/CoreSimulator/Caches"},
         {},
         false,
         "Simulator dyld and runtime caches."},
        {"xcodecache",
         "Xcode caches",
         "shippingbox",
         C::xcode,
         {"Library/Caches/com.apple.dt.Xcode", "Library/Developer/Xcode/DocumentationCache"},
         {},
         false,
         "Xcode download and documentation caches."},
        {"npm", "npm", "cube.box", C::packages, {".npm/_cacache"}, {}, false, "Downloaded package tarballs."},
        {"yarn",
         "Yarn",
         "cube.box",
         C::packages,
         {"Library/Caches/Yarn", ".yarn/berry/cache"},
         {},
         false,
         "Yarn package cache."},
        {"pnpm",
         "pnpm store",
         "cube.box",
         C::packages,
         {"Library/pnpm/store"},
         {},
         false,
         "Content-addressed store. Reinstalls re-download."},
        {"bun", "Bun", "cube.box", C::packages, {".bun/install/cache"}, {}, false, "Bun install cache."},
        {"gradle", "Gradle", "cube.box", C::packages, {".gradle/caches"}, {}, false, "Dependency and build cache."},
        {"cocoapods",
         "CocoaPods",
         "cube.box",
         C::packages,
         {"Library/Caches/CocoaPods"},
         {},
         false,
         "Pod spec and download cache."},
        {"spm",
         "Swift Package Manager",
         "swift",
         C::packages,
         {"Library/Caches/org.swift.swiftpm"},
         {},
         false,
         "Package checkouts cache."},
        {"homebrew", "Homebrew", "mug", C::packages, {"Library/Caches/Homebrew"}, {}, false, "Downloaded bottles."},
        {"pip", "pip", "cube.box", C::packages, {"Library/Caches/pip"}, {}, false, "Python wheel cache."},
        {"go",
         "Go build cache",
         "cube.box",
         C::packages,
         {"Library/Caches/go-build"},
         {},
         false,
         "Compiled Go packages."},
        {"cargo", "Cargo registry", "cube.box", C::packages, {".cargo/registry/cache"}, {}, false, "Crate archives."},
        {"playwright",
         "Playwright browsers",
         "theatermasks",
         C::tools,
         {"Library/Caches/ms-playwright"},
         {},
         false,
         "Re-downloaded by `playwright install`."},
        {"puppeteer",
         "Puppeteer",
         "theatermasks",
         C::tools,
         {".cache/puppeteer"},
         {},
         false,
         "Bundled Chromium builds."},
        {"chrome",
         "Chrome cache",
         "globe",
         C::browsers,
         {"Library/Caches/Google/Chrome/*"},
         {"com.google.Chrome"},
         false,
         webOnly},
        {"brave",
         "Brave cache",
         "globe",
         C::browsers,
         {"Library/Caches/BraveSoftware/Brave-Browser/*"},
         {"com.brave.Browser"},
         false,
         webOnly},
        {"edge",
         "Edge cache",
         "globe",
         C::browsers,
         {"Library/Caches/Microsoft Edge/*"},
         {"com.microsoft.edgemac"},
         false,
         "Web cache only."},
        {"firefox",
         "Firefox cache",
         "globe",
         C::browsers,
         {"Library/Caches/Firefox/Profiles/*"},
         {"org.mozilla.firefox"},
         false,
         "cache2 folders only."},
        {"safari",
         "Safari cache",
         "safari",
         C::browsers,
         {"Library/Containers/com.apple.Safari/Data/Library/Caches"},
         {"com.apple.Safari"},
         true,
         "Needs Full Disk Access."},
    };
}

// The fragments in lower case, prepared once so that isSafe has only the path to lower on each
// call. A change to forbiddenFragments reaches the test through here without a second list to keep
// in step.
const QStringList &loweredFragments()
{
    static const QStringList lowered = [] {
        QStringList out;
        for (const QString &f : forbiddenFragments())
            out << Text::lowercased(f);
        return out;
    }();
    return lowered;
}

} // namespace

// Later calls return the same list without rebuilding it, so a reference taken once can be kept
// while the program runs.
const QList<CacheLocation> &all()
{
    static const QList<CacheLocation> catalog = buildCatalog();
    return catalog;
}

const QStringList &forbiddenFragments()
{
    // A leading slash ties a fragment to the start of a path component: "/Desktop" matches
    // "/home/Desktop" but not "/home/MyDesktop". The fragments without one match anywhere, so
    // "Cookies" also catches "OldCookies.db".
    static const QStringList fragments{"/Archives",  "Cookies",  "History",   "Login Data", "Keychains",
                                       "/Documents", "/Desktop", "Bookmarks", "Passwords"};
    return fragments;
}

// A substring search that leans towards refusing: "Library/history.db" gives false because it
// contains "history", and so does a harmless folder called "HistoryTools". Only the text counts,
// nothing is looked up on disk, and an empty path gives true because it contains no fragment.
bool isSafe(const QString &path)
{
    const QString lower = Text::lowercased(path);
    for (const QString &f : loweredFragments()) {
        // Both sides went through the same Text::lowercased, which a plain contains needs; a
        // fragment left in mixed case would not match the lowered path.
        if (lower.contains(f))
            return false;
    }
    return true;
}

} // namespace Core::CacheCatalog

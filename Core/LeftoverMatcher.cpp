/*
 * Decides which library entries belong to an application by comparing names only; the disk is not
 * touched. bundleKey reduces an entry's name to an identifier, which residuals compares with that
 * of one given application, while isInstalled compares a key with everything installed.
 * Identifiers and display names are compared in lower case, but protected prefixes and file
 * suffixes are matched with case. In residuals and launchAgents a protected or malformed
 * identifier gives an empty list.
 */
#include "Core/LeftoverMatcher.h"

#include "Core/Text.h"

#include <QChar>
#include <QTextBoundaryFinder>

namespace Core::LeftoverMatcher {

namespace {

// Folders where an entry may also carry the application's display name.
const QSet<QString> &nameFolders()
{
    static const QSet<QString> folders{QStringLiteral("Application Support"), QStringLiteral("Caches"),
                                       QStringLiteral("Logs")};
    return folders;
}

// Names owned by the system or by software that shares its data across
// products; their entries are never reported or removed.
const QStringList &fixedProtectedPrefixes()
{
    // Each text is a case-sensitive prefix, not a whole name: "Code" also covers "CodeRunner", and
    // "apple" and "Apple" are separate entries.
    static const QStringList prefixes{
        QStringLiteral("com.apple."),
        QStringLiteral("group.com.apple."),
        QStringLiteral("apple"),
        QStringLiteral("Apple"),
        QStringLiteral("CloudKit"),
        QStringLiteral("com.microsoft.autoupdate"),
        QStringLiteral("Google"),
        QStringLiteral("Mozilla"),
        QStringLiteral("Microsoft"),
        QStringLiteral("JetBrains"),
        QStringLiteral("Adobe"),
        QStringLiteral("Firefox"),
        QStringLiteral("Chromium"),
        QStringLiteral("BraveSoftware"),
        QStringLiteral("Code"),
        QStringLiteral("Electron"),
        QStringLiteral("com.google.Keystone"),
        QStringLiteral("loginwindow"),
        QStringLiteral("pbs"),
        QStringLiteral("iCloud"),
        QStringLiteral("Knowledge"),
        QStringLiteral("Mobile Documents"),
        QStringLiteral("Metadata"),
        QStringLiteral("Accounts"),
        QStringLiteral("AddressBook"),
        QStringLiteral("Calendars"),
        QStringLiteral("Mail"),
        QStringLiteral("Messages"),
        QStringLiteral("Safari"),
        QStringLiteral("CallHistory"),
        QStringLiteral("FileProvider"),
        QStringLiteral("CrashReporter"),
        QStringLiteral("DiagnosticReports"),
        QStringLiteral("Homebrew"),
        QStringLiteral("Developer"),
        QStringLiteral("Assistants"),
        QStringLiteral("Sharing"),
        QStringLiteral("Keychains"),
        // (this application's own identifier comes here; it is passed in)
        QStringLiteral("SyncServices"),
        QStringLiteral("Dock"),
    };
    return prefixes;
}

const QStringList &keySuffixes()
{
    static const QStringList suffixes{QStringLiteral(".plist"), QStringLiteral(".savedState"),
                                      QStringLiteral(".binarycookies")};
    return suffixes;
}

// Empty pieces vanish, so "com..app" counts as two pieces, not three.
QStringList splitAtDots(const QString &s) { return s.split(u'.', Qt::SkipEmptyParts); }

// `a` equals `b` or lies below it in dotted-name order ("b.x").
bool equalsOrExtends(const QString &a, const QString &b)
{
    // com.foo.app.helper extends com.foo.app, but com.foo.application does not, as the next
    // character must be a dot. The size test keeps at() within the text.
    return a == b || (a.size() > b.size() && a.startsWith(b) && a.at(b.size()) == u'.');
}

// A signing-team identifier: exactly ten upper-case letters or numbers.
bool isTeamIdentifier(const QString &piece)
{
    // Code points are counted rather than UTF-16 units, so a letter stored as a surrogate pair
    // counts once.
    const QList<uint> scalars = piece.toUcs4();
    if (scalars.size() != 10)
        return false;
    for (uint c : scalars) {
        if (!QChar::isUpper(c) && !QChar::isNumber(c))
            return false;
    }
    return true;
}

// User-perceived characters, so an accented or composed name counts as the
// reader sees it.
qsizetype characterCount(const QString &s)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    qsizetype count = 0;
    // Each call moves to the end of the next character and gives -1 after the last, so an empty
    // text counts 0.
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

} // namespace

const QStringList &libraryFolders()
{
    static const QStringList folders{
        QStringLiteral("Application Support"),
        QStringLiteral("Caches"),
        QStringLiteral("Preferences"),
        QStringLiteral("Containers"),
        QStringLiteral("Group Containers"),
        QStringLiteral("Saved Application State"),
        QStringLiteral("Logs"),
        QStringLiteral("HTTPStorages"),
        QStringLiteral("WebKit"),
        QStringLiteral("Application Scripts"),
    };
    return folders;
}

// ABCDE12345.group.com.example.app.plist loses its suffix, then the team identifier, then
// "group.", leaving com.example.app. The team must go before "group.", which is only recognised at
// the start.
QString bundleKey(const QString &name)
{
    QString key = name;
    // The loop goes on after a hit, so a name ending in .savedState.plist loses both endings.
    for (const QString &suffix : keySuffixes()) {
        if (key.endsWith(suffix))
            key.chop(suffix.size());
    }
    const QStringList pieces = splitAtDots(key);
    if (pieces.size() >= 3 && isTeamIdentifier(pieces.first()))
        key = pieces.mid(1).join(u'.');
    if (key.startsWith(QLatin1String("group.")))
        key.remove(0, 6);
    return key;
}

bool isProtected(const QString &name, const QString &ownBundleID)
{
    for (const QString &prefix : fixedProtectedPrefixes()) {
        if (name.startsWith(prefix))
            return true;
    }
    // Every text starts with the empty one, so without the first test an empty own identifier
    // would protect every name.
    return !ownBundleID.isEmpty() && name.startsWith(ownBundleID);
}

bool looksLikeBundleID(const QString &key)
{
    const QStringList pieces = splitAtDots(key);
    if (pieces.size() < 3)
        return false;
    for (const QString &piece : pieces) {
        if (piece.contains(u' '))
            return false;
    }
    return true;
}

// Tries the identifiers first, then the key as a whole display name, then its single pieces.
bool isInstalled(const QString &key, const QSet<QString> &installedBundleIDs, const QSet<QString> &installedNames)
{
    const QString k = Text::lowercased(key);
    for (const QString &id : installedBundleIDs) {
        const QString l = Text::lowercased(id);
        // Both directions count: with com.foo.app installed, com.foo.app.helper and com.foo are
        // both treated as installed.
        if (equalsOrExtends(k, l) || equalsOrExtends(l, k))
            return true;
    }
    for (const QString &name : installedNames) {
        if (Text::lowercased(name) == k)
            return true;
    }
    const QStringList pieces = splitAtDots(k);
    if (pieces.size() < 2)
        return false;
    for (const QString &name : installedNames) {
        // An installed "My App" is compared as "myapp" and so matches com.example.myapp. The
        // search starts at the second piece, so the leading com is never taken for a name.
        const QString m = Text::lowercased(name).remove(u' ');
        for (qsizetype i = 1; i < pieces.size(); ++i) {
            if (pieces[i] == m)
                return true;
        }
    }
    return false;
}

QStringList residuals(const QString &bundleID, const QString &appName, const QHash<QString, QStringList> &folders,
                      const QStringList &otherAppNames, const QStringList &otherAppIDs, const QString &ownBundleID)
{
    if (!looksLikeBundleID(bundleID) || isProtected(bundleID, ownBundleID))
        return {};
    const QString bl = Text::lowercased(bundleID);
    for (const QString &other : otherAppIDs) {
        const QString ol = Text::lowercased(other);
        // Data under a shared identifier may belong to the other application too.
        if (equalsOrExtends(ol, bl) || equalsOrExtends(bl, ol))
            return {};
    }

    const QString lowerName = Text::lowercased(appName);
    // Names under three characters, protected names and names shared with another application are
    // not matched; the identifier match still applies.
    bool matchByName = characterCount(lowerName) >= 3 && !isProtected(appName, ownBundleID);
    for (const QString &other : otherAppNames) {
        if (Text::lowercased(other) == lowerName)
            matchByName = false;
    }

    QStringList result;
    for (auto it = folders.cbegin(); it != folders.cend(); ++it) {
        const bool isNameFolder = matchByName && nameFolders().contains(Text::lastPathComponent(it.key()));
        for (const QString &entry : it.value()) {
            if (isProtected(entry, ownBundleID))
                continue;
            // This works one way only: entries at or below the identifier match, those above it do
            // not, so a search for com.foo.app leaves com.foo alone.
            const bool byID = equalsOrExtends(Text::lowercased(bundleKey(entry)), bl);
            // The whole entry must equal the name here, with no suffix or prefix stripped.
            const bool byName = isNameFolder && Text::lowercased(entry) == lowerName;
            if (byID || byName)
                result.append(it.key() + u'/' + entry);
        }
    }
    // QHash iterates in no fixed order, so sorting makes the result repeatable.
    Text::plainSort(result);
    return result;
}

QStringList launchAgents(const QString &bundleID, const QStringList &files, const QString &ownBundleID)
{
    if (!looksLikeBundleID(bundleID) || isProtected(bundleID, ownBundleID))
        return {};
    const QString bl = Text::lowercased(bundleID);
    const QLatin1String suffix(".plist");
    QStringList kept;
    for (const QString &file : files) {
        // Only the .plist ending is cut off, without bundleKey, so a team or "group." prefix
        // prevents a match.
        if (file.endsWith(suffix) && equalsOrExtends(Text::lowercased(file.chopped(suffix.size())), bl))
            kept.append(file);
    }
    Text::plainSort(kept);
    return kept;
}

// The own identifier is compared exactly here, unlike the prefix test in isProtected: with
// com.foo.app as the own one, com.foo.app.helper is not refused on that account. The path must end
// in .app, so a trailing slash fails.
bool canUninstall(const QString &bundleID, const QString &path, const QString &ownBundleID)
{
    return looksLikeBundleID(bundleID) && !bundleID.startsWith(QLatin1String("com.apple.")) &&
           !path.startsWith(QLatin1String("/System/")) && path.endsWith(QLatin1String(".app")) &&
           (ownBundleID.isEmpty() || bundleID != ownBundleID);
}

} // namespace Core::LeftoverMatcher

// Installed applications, their leftovers and uninstall plans.
#include "Ferrowick/features/clean/FileScanner.h"

#include "Core/LeftoverMatcher.h"
#include "Core/Text.h"
#include "Core/TrashPolicy.h"
#include "Ferrowick/services/Trash.h"
#include "Platform/desktop/InstalledApps.h"
#include "Platform/files/FileWalk.h"
#include "Platform/files/UserDirs.h"

#include <QCollator>
#include <QFileInfo>

#include <algorithm>

namespace FileScanner {

namespace {

using Platform::InstalledApps::Launcher;

// The index, the list and the plan all start from this one lookup, so they agree on who owns what
// as long as the folders stay unchanged between calls.
QList<Launcher> allLaunchers(const Places &places)
{
    return Platform::InstalledApps::launchers(places.launcherDataDirs, places.pathDirs);
}

// True for `b` itself or `b` followed by a dot and more: "org.app.helper" extends "org.app", but
// "org.apple" does not, because its character at index 7 is "l". The size test comes first so that
// `at` stays in range. Case counts, so callers lower both sides.
bool equalsOrExtends(const QString &a, const QString &b)
{
    return a == b || (a.size() > b.size() && a.startsWith(b) && a.at(b.size()) == u'.');
}

// Compares text only, without resolving links. The slash test keeps "/opt/foobar" from counting as
// inside "/opt/foo". `folder` must come without a trailing slash, or nothing below it matches.
bool atOrUnder(const QString &path, const QString &folder)
{
    return path == folder || (path.startsWith(folder) && path.size() > folder.size() && path[folder.size()] == u'/');
}

// Callers build this once and hand it down, so the user folders are not read again for each
// launcher.
Core::TrashPolicy::LinuxExtras policyExtras(const Places &places)
{
    return Core::TrashPolicy::LinuxExtras::withUserFolders(Platform::UserDirs::read(places.paths).values(),
                                                           places.home());
}

// What uninstalling the application of a launcher moves as the application:
// its root, or only its launchers when the root is refused by the trash policy
// or the program has no place of its own.
std::optional<QString> uninstallPath(const Launcher &l, const QList<Launcher> &launchers, const Places &places,
                                     const Core::TrashPolicy::LinuxExtras &extras)
{
    auto path = Platform::InstalledApps::ownedAppPath(l, launchers, places.paths, places.uid, places.procRoot);
    // The fallback applies only to a path the policy refused; when there was no path at all, it is
    // not tried.
    if (path && !Core::TrashPolicy::allows(*path, places.home(), false, extras))
        path = Platform::InstalledApps::firstLauncherOf(l, launchers, places.paths);
    // The second check is needed because `path` may now be the fallback launcher, which has to
    // pass the same policy as a root.
    if (!path || !Core::TrashPolicy::allows(*path, places.home(), false, extras))
        return std::nullopt;
    return path;
}

// The applications the user may uninstall, each with the launchers that
// start it, in launcher order; one record per application path.
struct Owned {
    // Name, identifier and version come from the first launcher that led to this path.
    InstalledApp app;
    // Never empty: a record is created together with its first launcher.
    QList<Launcher> launchers;
};

QList<Owned> ownedApps(const Places &places, const QList<Launcher> &launchers)
{
    const auto extras = policyExtras(places);
    QList<Owned> out;
    // Holds positions in `out` rather than pointers, since appending may move the records.
    QHash<QString, qsizetype> byPath;
    for (const Launcher &l : launchers) {
        if (l.id == places.ownBundleID)
            continue;
        const auto path = uninstallPath(l, launchers, places, extras);
        if (!path)
            continue;
        // Two launchers that both resolve to "/opt/foo" give one record. The second only joins its
        // launcher list and does not change the name or identifier.
        if (const auto it = byPath.constFind(*path); it != byPath.cend()) {
            out[*it].launchers << l;
            continue;
        }
        InstalledApp app;
        app.path = *path;
        app.name = l.name.isEmpty() ? QFileInfo(*path).completeBaseName() : l.name;
        app.bundleID = l.id;
        app.version = l.version;
        // The size before the append is the position the new record gets: 0 for the first, 1 for
        // the second.
        byPath.insert(*path, out.size());
        out << Owned{app, {l}};
    }
    return out;
}

// The user's startup items that start the application.
QStringList agentsOf(const Owned &owned, const Places &places)
{
    // Items of other scopes are left out, so an uninstall plan does not touch startup items that
    // are not the user's own.
    QList<Platform::StartupItems::Folder> userFolders;
    for (const auto &f : places.startupFolders) {
        if (f.scope == Core::LaunchItem::Scope::user)
            userFolders << f;
    }
    const QString id = Core::Text::lowercased(owned.app.bundleID);
    // An identifier that is too plain or is protected could match labels of unrelated items. In
    // that case only the program path decides.
    const bool idMatches = Core::LeftoverMatcher::looksLikeBundleID(owned.app.bundleID) &&
                           !Core::LeftoverMatcher::isProtected(owned.app.bundleID, places.ownBundleID);
    QStringList agents;
    for (const Core::LaunchItem &item : Platform::StartupItems::read(userFolders)) {
        // An item without a program can match only by its label.
        const bool byProgram = item.program && atOrUnder(*item.program, owned.app.path);
        const bool byId = idMatches && equalsOrExtends(Core::Text::lowercased(item.label), id);
        if (byProgram || byId)
            agents << item.path;
    }
    // Gives the plan the same order whatever order the folders were read in.
    Core::Text::plainSort(agents);
    return agents;
}

// Entries of the data, settings, cache and log folders that the desktop's own
// standards define or that many programs share: never one application's,
// whatever it is called.
bool isSharedEntry(const QString &name)
{
    // Entries must be written in lower case, because the lookup lowers the name first. Whole names
    // are compared, so "Fonts" is shared but "fonts-extra" is not.
    static const QSet<QString> shared{
        QStringLiteral("applications"),  QStringLiteral("autostart"),
        QStringLiteral("backgrounds"),   QStringLiteral("desktop-directories"),
        QStringLiteral("ferrowick"),     QStringLiteral("flatpak"),
        QStringLiteral("fontconfig"),    QStringLiteral("fonts"),
        QStringLiteral("icons"),         QStringLiteral("keyrings"),
        QStringLiteral("menus"),         QStringLiteral("mime"),
        QStringLiteral("mimeapps.list"), QStringLiteral("recently-used.xbel"),
        QStringLiteral("sounds"),        QStringLiteral("systemd"),
        QStringLiteral("themes"),        QStringLiteral("thumbnails"),
        QStringLiteral("trash"),         QStringLiteral("user-dirs.dirs"),
    };
    return shared.contains(name.toLower());
}

// What a data folder's entry is to the user, by the folder it lies in.
QString kindOfData(const QString &libraryKind)
{
    // These are the folder kinds that `libraryEntries` reports; a kind not named here falls
    // through to plain data.
    if (libraryKind == u"Preferences")
        return QStringLiteral("settings");
    if (libraryKind == u"Caches")
        return QStringLiteral("cache");
    if (libraryKind == u"Logs")
        return QStringLiteral("logs");
    return QStringLiteral("data");
}

QString parentOf(const QString &path)
{
    // "/opt/foo" gives "/opt". An entry directly under the root has its slash at 0 and gives "/",
    // as does a name without a slash.
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// The plan for a launcher Flatpak or snap installed: nothing moves; the
// review says which command removes it.
std::optional<UninstallPlan> packagedPlan(const QString &path, const QList<Launcher> &launchers)
{
    // Links are resolved so that a launcher reached through another path is still recognised.
    const QString real = QFileInfo(path).canonicalFilePath();
    for (const Launcher &l : launchers) {
        if (l.packagedBy.isEmpty() || (l.file != path && QFileInfo(l.file).canonicalFilePath() != real))
            continue;
        UninstallPlan plan;
        // The plan names the launcher's own file, which may differ from the path asked for.
        // Residuals, roots and sizes stay empty.
        plan.appPath = l.file;
        plan.name = l.name.isEmpty() ? l.id : l.name;
        plan.bundleID = l.id;
        plan.removeCommand =
            (l.packagedBy == u"snap" ? QStringLiteral("snap remove ") : QStringLiteral("flatpak uninstall ")) +
            l.packageName;
        return plan;
    }
    return std::nullopt;
}

} // namespace

quint64 UninstallPlan::totalSize() const
{
    quint64 total = 0;
    // Sizes are keyed by path, so a path counts once however many reasons put it in the plan.
    for (quint64 v : sizes)
        total += v;
    return total;
}

// Collects the identifiers and names that count as installed. With `excludedPath` the answer is as
// if that application were already gone, which lets its own data be recognised as left behind.
InstalledIndex installedIndex(const Places &places, const std::optional<QString> &excludedPath)
{
    InstalledIndex index;
    const QList<Launcher> launchers = allLaunchers(places);
    const auto extras = policyExtras(places);
    QSet<QString> excludedIds;
    for (const Launcher &l : launchers) {
        // An empty result from `uninstallPath` equals no path, so launchers that cannot be
        // uninstalled stay in the index.
        if (excludedPath && uninstallPath(l, launchers, places, extras) == *excludedPath) {
            excludedIds.insert(l.id);
            continue;
        }
        index.bundleIDs.insert(l.id);
        for (const QString &n : Platform::InstalledApps::namesOf(l))
            index.names.insert(n);
    }
    // Entry names in these folders serve as identifiers. A folder that cannot be listed adds
    // nothing.
    for (const QString &folder : places.flatpakAppFolders) {
        for (const QString &name : Platform::FileWalk::names(folder).value_or(QStringList())) {
            if (!name.startsWith(u'.'))
                index.bundleIDs.insert(name);
        }
    }
    // A running program counts as installed even when no launcher was found for it. This loop has
    // to follow the launcher loop, which fills `excludedIds`; otherwise a running copy of the
    // excluded application would put its identifier back.
    for (const auto &app : places.running) {
        if (app.bundleID.isEmpty() || excludedIds.contains(app.bundleID))
            continue;
        // Catches a process of the excluded application that reports a different identifier.
        if (excludedPath && app.bundlePath == *excludedPath)
            continue;
        index.bundleIDs.insert(app.bundleID);
    }
    return index;
}

QList<LibraryEntries> libraryEntries(const Places &places)
{
    QList<LibraryEntries> out;
    QSet<QString> seen;
    for (const auto &folder : Platform::InstalledApps::libraryFolders(places.paths)) {
        // A folder that serves several kinds is listed once, under the first of them, so its
        // entries are not reported twice.
        if (seen.contains(folder.path))
            continue;
        seen.insert(folder.path);
        QStringList names;
        for (const QString &n : Platform::FileWalk::names(folder.path).value_or(QStringList())) {
            if (!n.startsWith(u'.'))
                names << n;
        }
        // A folder that could not be listed is still reported, with no names.
        out << LibraryEntries{folder.kind, folder.path, names};
    }
    return out;
}

QList<Core::Leftover> leftovers(const Places &places, std::stop_token stop)
{
    const InstalledIndex index = installedIndex(places);
    QList<Core::Leftover> found;
    for (const LibraryEntries &folder : libraryEntries(places)) {
        for (const QString &name : folder.names) {
            // A stopped scan returns what it has so far, without the sort by size.
            if (stop.stop_requested())
                return found;
            const QString key = Core::LeftoverMatcher::bundleKey(name);
            // Only names shaped like an identifier are considered, as a plain name says too little
            // about its owner to call it a leftover.
            if (!Core::LeftoverMatcher::looksLikeBundleID(key))
                continue;
            // Both forms are tested, since reducing a name to its key can hide a match that the
            // full name has.
            if (Core::LeftoverMatcher::isProtected(key, places.ownBundleID) ||
                Core::LeftoverMatcher::isProtected(name, places.ownBundleID))
                continue;
            if (Core::LeftoverMatcher::isInstalled(key, index.bundleIDs, index.names))
                continue;
            const QString path = folder.path + u'/' + name;
            // Measuring comes after all the filters, so only entries that will be reported are
            // walked.
            found << Core::Leftover{path, key, Trash::allocatedSize(path, stop)};
        }
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const Core::Leftover &a, const Core::Leftover &b) { return a.size > b.size; });
    return found;
}

QList<InstalledApp> installedApps(const Places &places)
{
    QList<InstalledApp> apps;
    for (const Owned &o : ownedApps(places, allLaunchers(places)))
        apps << o.app;
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Names that compare equal, such as two differing only in case, keep their launcher order.
    std::stable_sort(apps.begin(), apps.end(), [&](const InstalledApp &a, const InstalledApp &b) {
        return collator.compare(a.name, b.name) < 0;
    });
    return apps;
}

// `path` may be the application's path, one of its launcher files or its executable. The result is
// empty when neither an owned nor a packaged application matches.
std::optional<UninstallPlan> uninstallPlan(const QString &path, const Places &places)
{
    const QList<Launcher> launchers = allLaunchers(places);
    const QList<Owned> owned = ownedApps(places, launchers);
    // Points into `owned`, which must stay alive and unchanged until the plan is built.
    const Owned *target = nullptr;
    for (const Owned &o : owned) {
        bool match = o.app.path == path;
        for (const Launcher &l : o.launchers)
            match = match || l.file == path || l.executable == path;
        if (match) {
            target = &o;
            break;
        }
    }
    if (!target)
        return packagedPlan(path, launchers);

    UninstallPlan plan;
    plan.appPath = target->app.path;
    plan.name = target->app.name;
    plan.bundleID = target->app.bundleID;

    // The application is left out of the index; otherwise its own identifier would mark its data
    // as belonging to something installed.
    const InstalledIndex index = installedIndex(places, plan.appPath);
    // The matching rules know the Library folders by name; each data folder
    // goes in under the name of the folder it stands for.
    QHash<QString, QStringList> byKind;
    QHash<QString, QString> realFolder;
    for (LibraryEntries folder : libraryEntries(places)) {
        const QString key = u'/' + folder.kind;
        // Shared entries go before the matching, so no rule can pick them even for an application
        // that bears such a name.
        folder.names.removeIf(isSharedEntry);
        byKind.insert(key, folder.names);
        realFolder.insert(key, folder.path);
    }
    const QStringList matched = Core::LeftoverMatcher::residuals(
        plan.bundleID, plan.name, byKind, QStringList(index.names.begin(), index.names.end()),
        QStringList(index.bundleIDs.begin(), index.bundleIDs.end()), places.ownBundleID);
    QStringList data;
    for (const QString &m : matched) {
        // For "/Caches/foo" the second slash is at 7: the left part "/Caches" finds the real
        // folder, "/foo" is appended to it, and the six characters from 1, "Caches", give the
        // kind.
        const auto slash = m.indexOf(u'/', 1);
        const QString full = realFolder.value(m.left(slash)) + m.mid(slash);
        data << full;
        plan.kinds.insert(full, kindOfData(m.mid(1, slash - 1)));
    }
    Core::Text::plainSort(data);

    plan.residuals = data;
    const QString launcherKind =
        target->launchers.size() == 1 ? QStringLiteral("the launcher") : QStringLiteral("a launcher");
    for (const Launcher &l : target->launchers) {
        plan.residuals << l.file;
        plan.kinds.insert(l.file, launcherKind);
    }
    plan.launchAgents = agentsOf(*target, places);
    plan.residuals += plan.launchAgents;
    for (const QString &a : std::as_const(plan.launchAgents))
        plan.kinds.insert(a, QStringLiteral("startup item"));
    // A startup item can also be one of the launchers, and each path should move once.
    plan.residuals.removeDuplicates();
    // An application without a place of its own moves as its first launcher.
    plan.residuals.removeAll(plan.appPath);
    // If the path was recorded as a launcher above, that label stays.
    if (plan.kinds.value(plan.appPath) != launcherKind)
        plan.kinds.insert(plan.appPath, QStringLiteral("the application"));

    // Each moves from inside the folder it lies in, as that folder is now.
    for (const QString &p : QStringList{plan.appPath} + plan.residuals) {
        plan.roots.insert(p, Platform::MoveRoot::at(parentOf(p)));
        // A path whose identity cannot be read gets no entry.
        if (const auto id = Platform::FileIdentity::of(p))
            plan.identities.insert(p, *id);
    }

    plan.sizes.insert(plan.appPath, Trash::allocatedSize(plan.appPath));
    for (const QString &r : std::as_const(plan.residuals))
        plan.sizes.insert(r, Trash::allocatedSize(r));
    return plan;
}

} // namespace FileScanner

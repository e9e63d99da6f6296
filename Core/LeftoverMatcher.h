#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

// Pure rules that tie entries of the Library folders and login launch
// agents to applications: what a leftover of a removed application looks
// like, and what belongs to an application being uninstalled. Names are
// handed in; nothing here touches the disk.
//
// `ownBundleID` is this application's own identifier. It is protected like
// the fixed prefixes, so the cleaner never offers our own files; an empty
// identifier protects nothing.
namespace Core::LeftoverMatcher {

// The ten Library subfolders that are searched, in search order.
const QStringList &libraryFolders();

// The key an entry is matched by: known suffixes, a signing-team prefix and
// "group." removed, letter case kept.
QString bundleKey(const QString &name);

// True when the name or key begins with a protected prefix (case-sensitive).
bool isProtected(const QString &name, const QString &ownBundleID);

// True when the key has the shape of a bundle identifier.
bool looksLikeBundleID(const QString &key);

// True when the key belongs to an installed application, by identifier or name.
bool isInstalled(const QString &key, const QSet<QString> &installedBundleIDs, const QSet<QString> &installedNames);

// The absolute paths that belong to the application being uninstalled,
// sorted in plain string order. `folders` maps each Library folder's
// absolute path to the entry names in it.
QStringList residuals(const QString &bundleID, const QString &appName, const QHash<QString, QStringList> &folders,
                      const QStringList &otherAppNames, const QStringList &otherAppIDs, const QString &ownBundleID);

// The launch-agent property lists among `files` that belong to the
// application, sorted in plain string order.
QStringList launchAgents(const QString &bundleID, const QStringList &files, const QString &ownBundleID);

// True when the uninstaller may remove the application at `path`.
bool canUninstall(const QString &bundleID, const QString &path, const QString &ownBundleID);

} // namespace Core::LeftoverMatcher

#pragma once

#include "Core/LaunchItem.h"
#include "Platform/files/Paths.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

// What starts by itself: XDG autostart entries and systemd service units, as
// Linux's stand-in for launch agents and daemons. The user's own items live
// in $XDG_CONFIG_HOME/autostart and $XDG_CONFIG_HOME/systemd/user; those of
// every user in /etc/xdg/autostart, /etc/systemd/user and
// /usr/lib/systemd/user; system services in /etc/systemd/system and
// /usr/lib/systemd/system.
namespace Platform::StartupItems {

enum class Kind { autostart, unit };

struct Folder {
    QString path;
    Kind kind = Kind::autostart;
    Core::LaunchItem::Scope scope = Core::LaunchItem::Scope::user;
    // For units: the configuration folders whose "*.wants" and "*.requires"
    // subfolders link the units that are enabled.
    QStringList enablement;
};

// The folders above, in scan order (user, then all users, then system).
QList<Folder> folders(const Paths &paths);

// An autostart entry: labelled with its desktop id and named by its Name=;
// it runs at login unless hidden or switched off (Hidden=true,
// X-GNOME-Autostart-enabled=false).
// Nothing for an entry that is not an application.
std::optional<Core::LaunchItem> parseAutostart(const QByteArray &text, const QString &path,
                                               Core::LaunchItem::Scope scope);

// A service unit: labelled with its unit name; it runs at start when wanted
// by the default target (for system services also the multi-user and
// graphical targets), is kept alive with Restart=always or on-failure, and is
// disabled when it can be enabled ([Install] section) but is not.
Core::LaunchItem parseUnit(const QByteArray &text, const QString &path, Core::LaunchItem::Scope scope, bool enabled);

// Unit names linked from the "*.wants" and "*.requires" subfolders.
QSet<QString> enabledUnits(const QStringList &configFolders);

// Every item of the folders: folder order, then plain name order. A label
// already found in an earlier folder of the same scope and kind hides the
// later file (the earlier folder overrides it, as systemd and the autostart
// rules do). Unreadable folders and files are passed over.
QList<Core::LaunchItem> read(const QList<Folder> &folders);

// Whether an item's file is a unit (rather than an autostart entry).
bool isUnitPath(const QString &path);

// The user service manager's units, for `systemctl`.
QStringList listUnitsArguments();
// The units that are running in that listing (active, activating, reloading).
QSet<QString> runningUnits(const QString &listUnitsOutput);
// The unit systemd's autostart generator makes for an entry.
QString autostartUnitName(const QString &desktopId);
// Stops a user unit and removes it from the targets that start it.
QStringList disableArguments(const QString &unit);
// Stops a user unit (one the autostart generator made cannot be disabled).
QStringList stopArguments(const QString &unit);
// systemctl's exit status for a unit it does not have loaded.
inline constexpr int unitNotLoadedStatus = 5;

} // namespace Platform::StartupItems

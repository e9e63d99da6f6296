// Startup items: autostart entries and the service manager's units.
#include "Ferrowick/features/clean/FileScanner.h"

#include "Core/Text.h"
#include "Ferrowick/services/Shell.h"

namespace FileScanner {

namespace {

constexpr double kSystemctlTimeout = 10;

// The units the user's service manager runs now; nothing when it could not
// be asked.
std::optional<QSet<QString>> runningUnits(const Places &places)
{
    const Shell::Result listing =
        Shell::run(places.systemctl, Platform::StartupItems::listUnitsArguments(), std::nullopt, kSystemctlTimeout);
    if (listing.status != 0)
        return std::nullopt;
    return Platform::StartupItems::runningUnits(listing.stdout);
}

bool isUnit(const Core::LaunchItem &item) { return Platform::StartupItems::isUnitPath(item.path); }

// `running`: the units running now, when known.
StopResult stop(const Core::LaunchItem &item, const Places &places, const std::optional<QSet<QString>> &running)
{
    if (places.systemctl.isEmpty())
        return isUnit(item) ? StopResult::noServiceManager : StopResult::nothingToStop;
    // A unit is stopped and kept from starting again. An autostart entry
    // starts nothing once its file is gone, but what the service manager
    // started from it at login still runs: that is stopped, and when no unit
    // runs for it there is nothing to stop. A service manager that cannot
    // even list its units (none runs for this session) runs none for it.
    QStringList arguments;
    if (isUnit(item)) {
        arguments = Platform::StartupItems::disableArguments(item.label);
    } else {
        const QString unit = Platform::StartupItems::autostartUnitName(item.label);
        if (!running || !running->contains(unit))
            return StopResult::nothingToStop;
        arguments = Platform::StartupItems::stopArguments(unit);
    }
    const Shell::Result r = Shell::run(places.systemctl, arguments, std::nullopt, kSystemctlTimeout);
    if (r.status == 0)
        return StopResult::stopped;
    // Gone between the listing and the stop, or never listed.
    if (!isUnit(item) && r.status == Platform::StartupItems::unitNotLoadedStatus)
        return StopResult::nothingToStop;
    return StopResult::failed;
}

} // namespace

StartupScan startupItems(const Places &places)
{
    StartupScan scan;
    scan.items = Platform::StartupItems::read(places.startupFolders);
    if (places.systemctl.isEmpty())
        return scan;
    // A failed or timed-out listing leaves every item shown as not running.
    const QSet<QString> running = runningUnits(places).value_or(QSet<QString>());
    for (const Core::LaunchItem &item : std::as_const(scan.items)) {
        const QString unitName = isUnit(item) ? item.label : Platform::StartupItems::autostartUnitName(item.label);
        if (running.contains(unitName))
            scan.loadedLabels.insert(item.label);
    }
    return scan;
}

StopResult disableStartupItem(const Core::LaunchItem &item, const Places &places)
{
    std::optional<QSet<QString>> running;
    if (!isUnit(item) && !places.systemctl.isEmpty())
        running = runningUnits(places);
    return stop(item, places, running);
}

void bootoutAgents(const QStringList &paths, const Places &places)
{
    std::optional<QSet<QString>> running;
    bool listed = false;
    for (const QString &path : paths) {
        Core::LaunchItem item;
        item.path = path;
        item.label = Core::Text::lastPathComponent(path);
        if (!isUnit(item)) {
            item.label.chop(int(sizeof(".desktop") - 1));
            // One listing serves every entry.
            if (!listed && !places.systemctl.isEmpty()) {
                running = runningUnits(places);
                listed = true;
            }
        }
        stop(item, places, running); // failures are not reported
    }
}

} // namespace FileScanner

/*
 * Boils a pass down to a short document of memory, disk, top apps and servers, and writes it for
 * the desktop widgets at a limited rate. publish filters in two stages: a call too soon after the
 * last examined one stops at the clock, and a document without meaningful change stops until the
 * heartbeat is due. What gets through is encoded and handed to a pool task, which writes the file
 * and then triggers the reload if one is due.
 */
#include "Ferrowick/features/widgets/WidgetPublisher.h"

#include "Core/PressureLevel.h"
#include "Ferrowick/engine/Strand.h"
#include "Platform/desktop/WidgetKit.h"
#include "Platform/files/Paths.h"
#include "Platform/files/PrivateFiles.h"

#include <QDir>
#include <QFileInfo>

namespace {
// Year 1, like every "never" in the application.
constexpr Core::Date distantPast = Core::Date::fromReference(-63114076800.0);
} // namespace

WidgetPublisher::Reloader WidgetPublisher::defaultReloader()
{
    return [] { Platform::WidgetKit::reloadAllTimelines(); };
}

WidgetPublisher::WidgetPublisher(Clock clock, Reloader reload)
    : lastWrite_(distantPast), lastFileWrite_(distantPast), clock_(std::move(clock)), reload_(std::move(reload))
{
}

// The outer optional records that the lookup was done, so a missing folder is remembered too and
// the environment is read only once. An empty or relative folder gives no path.
std::optional<QString> WidgetPublisher::url()
{
    if (!url_) {
        const QString folder = Platform::Paths::fromEnvironment().groupContainer();
        url_ =
            QDir::isAbsolutePath(folder) ? std::optional(folder + u'/' + Core::WidgetSnapshot::fileName) : std::nullopt;
    }
    return *url_;
}

Core::WidgetSnapshot WidgetPublisher::document(const Core::MemoryStats &memory, const QList<Core::AppGroup> &groups,
                                               const Core::VitalsSample &vitals, const QList<PortRow> &rows,
                                               Core::Date now)
{
    Core::WidgetSnapshot doc;
    doc.at = now;
    doc.memoryUsed = memory.used;
    doc.memoryTotal = memory.total;
    doc.pressure = static_cast<qint64>(memory.pressure); // the case's position
    doc.diskFree = vitals.diskFree;
    doc.diskTotal = vitals.diskTotal;
    for (const Core::AppGroup &group : groups.first(std::min(maxApps, groups.size())))
        doc.topApps.append({group.name, group.footprint});
    for (const PortRow &row : rows.first(std::min(maxServers, rows.size()))) {
        const bool healthy = row.health.isHealthy() || row.health.isService();
        doc.servers.append({row.port.port, row.container.value_or(row.ownerName), healthy});
    }
    return doc;
}

void WidgetPublisher::publish(const Core::MemoryStats &memory, const QList<Core::AppGroup> &groups,
                              const Core::VitalsSample &vitals, const ServerRows &serverRows)
{
    const Core::Date now = clock_();
    if (now.timeIntervalSince(lastWrite_) < examineInterval)
        return;
    const std::optional<QString> path = url();
    if (!path)
        return;
    lastWrite_ = now;

    Core::WidgetSnapshot doc = document(memory, groups, vitals, serverRows(), now);
    // last_ moves only on a meaningful change, so small drifts add up against the same baseline
    // instead of slipping by one minute at a time.
    const bool changed = doc.differsMeaningfully(last_);
    if (changed) {
        lastFileWrite_ = now;
        last_ = doc;
    } else if (now.timeIntervalSince(lastFileWrite_) < heartbeatInterval) {
        // A steady document 540 seconds after the last file write stops here; at 600 it is written
        // again, without a reload.
        return;
    } else {
        lastFileWrite_ = now;
    }

    // Encoded here, and captured by value with the path and the reloader, so the task never
    // touches the publisher.
    const QByteArray data = doc.encoded();
    // Neither tracked nor awaited: the next write is at least a minute away.
    Pools::utility()->start([file = *path, data, changed, reload = reload_] {
        // Like the history, kept only in a folder that is the user's alone.
        if (!Platform::PrivateFiles::preparePrivateFolder(QFileInfo(file).path()) && !data.isEmpty())
            Platform::PrivateFiles::writeAtomically(file, data);
        if (changed && reload)
            reload();
    });
}

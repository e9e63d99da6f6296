/*
 * Picks the running apps that meeting mode should quit and gathers the bundle paths to reopen them
 * by, leaving out parts of the desktop session.
 */
#include "Ferrowick/features/guard/MeetingMode.h"

#include "Ferrowick/features/guard/SessionComponents.h"

namespace MeetingMode {

Suspension suspension(const QStringList &meetingApps, const QList<RunningApplication> &apps)
{
    Suspension out;
    for (const QString &id : meetingApps) {
        if (isSessionComponent(id))
            continue;
        for (const RunningApplication &app : apps) {
            if (app.bundleID != id)
                continue;
            // An app without a bundle path is still quit, but nothing is recorded to reopen it.
            if (app.bundlePath)
                out.paths.append(*app.bundlePath);
            out.quit.append(app);
        }
    }
    out.paths.removeDuplicates();
    return out;
}

} // namespace MeetingMode

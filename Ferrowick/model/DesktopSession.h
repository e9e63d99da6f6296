#pragma once

#include "Core/AppGroup.h"
#include "Core/SessionParts.h"

#include <QSet>
#include <QString>

// Which processes are part of the desktop session (the window manager, the
// display server, the session bus, the panels, the tray host, the audio
// server, …): every view and command that lists processes shows them, marked,
// and never offers to quit them; no rule or orphan clock takes them; process
// control refuses to signal them. The engine finds them at every pass and
// answers for the whole application.
class DesktopSession {
public:
    virtual ~DesktopSession() = default;

    // The session's processes as the latest pass found them. Any thread.
    virtual QSet<qint32> parts() const = 0;

    bool isPart(qint32 pid) const { return parts().contains(pid); }
    // A group with any part of the session among its processes: quitting it
    // would signal that part too.
    bool isPart(const Core::AppGroup &group) const { return Core::SessionParts::touches(group, parts()); }

    // How a view marks one.
    static QString mark() { return QStringLiteral("Part of the desktop session"); }
};

#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace Platform {

// The login session this application runs in, as the process itself can
// tell without asking any service.
namespace LoginSession {

// The ids of the login session ("3" of session-3.scope) that this process
// belongs to: `xdgSessionId` (what the login manager put in the session's
// environment), the session scope of <procRoot>/self/cgroup, and the audit
// session of <procRoot>/self/sessionid, which the login manager uses as the
// id where auditing is on. Each once, in that order.
QStringList ownSessions(const QString &procRoot, const QString &xdgSessionId);
// The same for this process: /proc and $XDG_SESSION_ID.
QStringList ownSessions();

// The leader of this process's session (getsid): the shell of the terminal
// or the login that started it. Nothing when this process leads its own.
std::optional<qint32> sessionLeader();

} // namespace LoginSession
} // namespace Platform

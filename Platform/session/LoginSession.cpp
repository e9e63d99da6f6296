/*
 * Works out which login session the process is in from the environment, procfs and getsid.
 * ownSessions gathers ids from three sources and keeps what it can read, so an unreadable file
 * only shortens the list; sessionLeader answers separately, from the kernel's session id.
 */
#include "Platform/session/LoginSession.h"

#include "Core/SessionParts.h"
#include "Platform/files/WholeFile.h"

#include <unistd.h>

namespace Platform::LoginSession {

namespace {

// The audit subsystem's "no session".
constexpr quint64 noAuditSession = 4294967295u;

constexpr qsizetype smallFileLimit = 64 * 1024;

} // namespace

QStringList ownSessions(const QString &procRoot, const QString &xdgSessionId)
{
    QStringList ids;
    auto add = [&ids](const QString &id) {
        if (!id.isEmpty() && !ids.contains(id))
            ids << id;
    };
    // The first to arrive keeps its place: an xdgSessionId of "3" and a session-3.scope line give
    // one "3".
    add(xdgSessionId.trimmed());
    if (const auto text = WholeFile::read(procRoot + QStringLiteral("/self/cgroup"), smallFileLimit)) {
        // The unified hierarchy's line: "0::/user.slice/user-1000.slice/session-3.scope".
        for (const QByteArray &line : text->split('\n')) {
            if (line.startsWith("0::"))
                if (const auto id = Core::SessionParts::loginSessionOf(QString::fromUtf8(line.mid(3))))
                    add(*id);
        }
    }
    if (const auto text = WholeFile::read(procRoot + QStringLiteral("/self/sessionid"), smallFileLimit)) {
        bool ok = false;
        const quint64 id = text->trimmed().toULongLong(&ok);
        if (ok && id != noAuditSession)
            add(QString::number(id));
    }
    return ids;
}

QStringList ownSessions() { return ownSessions(QStringLiteral("/proc"), qEnvironmentVariable("XDG_SESSION_ID")); }

std::optional<qint32> sessionLeader()
{
    const pid_t leader = ::getsid(0);
    // This also takes in -1, the value getsid returns on error.
    if (leader <= 1 || leader == ::getpid())
        return std::nullopt;
    return qint32(leader);
}

} // namespace Platform::LoginSession

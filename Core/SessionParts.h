#pragma once

#include "Core/AppGroup.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <unordered_map>
#include <vector>

// The processes that make up the desktop session itself: the display server,
// the window manager and compositor, the panels and the tray host, the session
// and accessibility buses, the audio server, the service manager, the session
// leader and the login session's own processes. They are shown wherever
// processes are listed and never offered to quit, never a rule's or an
// orphan's target. The platform layer finds most of them from what the
// desktop itself says (who owns a socket, a selection, a bus name); this rule
// joins those findings with what the process table shows.
namespace Core::SessionParts {

// Process names, and the last part of desktop ids, of the common desktops' own
// programs: shells and panels, window managers, the file managers that draw
// the desktop, session services and this application. Matched without case.
bool isDesktopProgramName(const QString &nameOrBundleID);

// One row of the process table, as much as the rule reads of it.
struct Process {
    qint32 pid = 0;
    qint32 ppid = 0;
    quint32 uid = 0;
    QString name;    // the short name
    QString exePath; // the executable's path (or file name); empty when unreadable
    QString cgroup;  // the unified hierarchy path
};

// What the desktop said about itself in one pass.
struct Facts {
    quint32 uid = 0; // the user whose session this is
    // Processes the desktop named: the display server and whoever listens on
    // the session's sockets, the owners of the window manager's and the
    // tray's windows, of the session's bus names, and the bus itself.
    QSet<qint32> found;
    // Of the found, the display servers (X server, Wayland compositor): the
    // processes that started them hold the display up.
    QSet<qint32> displayServers;
    // Of the found, the session bus daemons: a bus started for one program
    // (dbus-run-session) ends when its starter does, so its starters hold it
    // up as a display server's hold up the display.
    QSet<qint32> buses;
    // The user's service manager, which adopts the session's services.
    std::optional<qint32> serviceManager;
    // The leader of this application's own session (getsid).
    std::optional<qint32> sessionLeader;
    // The login session this desktop runs in ("3" of "session-3.scope").
    QStringList loginSessions;
};

// Every process of `processes` that is part of the desktop session.
QSet<qint32> mark(const QList<Process> &processes, const Facts &facts);

// What the rule reads of one row's own texts (its names and cgroup), for
// the session's user `uid`; the rest of the rule joins these with the
// facts and the parents.
struct Traits {
    bool desktopProgram = false;  // by its name or its executable's
    bool displayManager = false;  // runs in the display manager's service
    bool sessionService = false;  // a session service unit below uid's service manager
    bool applicationUnit = false; // a unit the desktop made for one application, below it
    std::optional<QString> loginSession;
    friend bool operator==(const Traits &, const Traits &) = default;
};
Traits traitsOf(const Process &process, quint32 uid);

// Marks pass after pass like mark(), with the same result, but works a
// row's traits out again only when what they are read from changed: its
// names, cgroup and owner, and the session's user. A row is never taken
// for another on its pid alone, so a pid reused by a part of the session,
// or a process moved into the session's units, is marked on its first pass.
class Memo {
public:
    QSet<qint32> mark(const QList<Process> &processes, const Facts &facts);

private:
    struct Known {
        Process row; // the texts the traits were read from
        quint32 uid = 0;
        Traits traits;
        const Process *current = nullptr; // the row of the call under way
        quint64 round = 0;                // the last call that listed the process
    };
    // By node, so the traits stay where they are while others come and go.
    std::unordered_map<qint32, Known> known_;
    std::vector<const Traits *> byRow_; // each row's traits, for the call under way
    quint64 round_ = 0;
};

// The login session scope a cgroup path lies in ("session-3.scope" → "3");
// nothing outside one.
std::optional<QString> loginSessionOf(const QString &cgroup);

// Whether a group holds a part of the desktop session: quitting it would
// signal that part too.
bool touches(const AppGroup &group, const QSet<qint32> &parts);

} // namespace Core::SessionParts

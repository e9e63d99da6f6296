#include "Core/SessionParts.h"

#include "Core/Text.h"

#include <QHash>

#include <algorithm>

namespace Core::SessionParts {

namespace {

// The kernel keeps 15 bytes of a process's name.
constexpr qsizetype shortNameLength = 15;

// Bounds a parent walk, so a long or corrupt chain cannot stall a pass.
constexpr int maxSteps = 32;

const QSet<QString> &programNames()
{
    static const QSet<QString> names = [] {
        QSet<QString> set;
        for (const char *name :
             {// shells, panels and window managers
              "gnome-shell", "gnome-session", "gnome-session-binary", "gnome-flashback", "gnome-panel", "mutter",
              "metacity", "plasmashell", "kwin", "kwin_x11", "kwin_wayland", "kwin_wayland_wrapper", "ksmserver",
              "krunner", "kded5", "kded6", "kglobalaccel5", "kglobalacceld", "kactivitymanagerd", "xembedsniproxy",
              "org_kde_powerdevil", "startplasma-x11", "startplasma-wayland", "plasma_session", "xfce4-session",
              "xfce4-panel", "xfwm4", "xfdesktop", "xfsettingsd", "xfconfd", "lxsession", "lxpanel", "lxqt-session",
              "lxqt-panel", "openbox", "mate-session", "mate-panel", "marco", "cinnamon", "cinnamon-session", "muffin",
              "budgie-panel", "budgie-wm", "budgie-daemon", "i3", "i3bar", "sway", "swaybar", "waybar", "awesome",
              "bspwm", "fluxbox", "icewm", "xmonad", "weston", "tint2", "polybar", "plank",
              // compositors of their own beside an X11 window manager
              "picom", "compton", "xcompmgr",
              // file managers that draw the desktop
              "nautilus", "nemo", "caja", "dolphin", "thunar", "pcmanfm", "pcmanfm-qt",
              // display managers, their greeters and the display's starters
              "gdm", "gdm3", "gdm-session-worker", "gdm-x-session", "gdm-wayland-session", "lightdm",
              "lightdm-gtk-greeter", "sddm", "sddm-helper", "sddm-greeter", "xinit", "startx",
              // the session's services
              "systemd", "dbus-daemon", "dbus-broker", "dbus-broker-launch", "xorg", "xwayland", "pipewire",
              "pipewire-pulse", "wireplumber", "pulseaudio", "jackd", "jackdbus", "gnome-keyring-daemon",
              "polkit-gnome-authentication-agent-1", "polkit-kde-authentication-agent-1",
              "polkit-mate-authentication-agent-1", "lxpolkit", "xfce-polkit", "lxqt-policykit-agent",
              "xdg-desktop-portal", "xdg-desktop-portal-gtk", "xdg-desktop-portal-gnome", "xdg-desktop-portal-kde",
              "xdg-desktop-portal-wlr", "xdg-document-portal", "xdg-permission-store", "gsd-xsettings",
              "gnome-settings-daemon", "at-spi-bus-launcher", "at-spi2-registryd", "ibus-daemon", "fcitx", "fcitx5",
              "xfce4-notifyd", "dunst", "mako", "notification-daemon", "xscreensaver", "light-locker", "xss-lock",
              "gnome-screensaver", "mate-screensaver", "cinnamon-screensaver", "xfce4-screensaver", "swayidle",
              "swaylock", "i3lock", "shell",
              // this application
              "ferrowick"})
            set.insert(QString::fromLatin1(name));
        return set;
    }();
    return names;
}

bool namedProgram(const QString &lower)
{
    const QSet<QString> &names = programNames();
    if (names.contains(lower))
        return true;
    // A short name the kernel cut: any longer name it begins.
    if (lower.size() == shortNameLength)
        return std::any_of(names.cbegin(), names.cend(), [&](const QString &name) {
            return name.size() > shortNameLength && name.startsWith(lower);
        });
    return false;
}

// The path components of a cgroup, without empty ones.
QStringList componentsOf(const QString &cgroup) { return cgroup.split(u'/', Qt::SkipEmptyParts); }

// The unit of the user's service manager ("user@1000.service").
QString managerUnit(quint32 uid) { return QStringLiteral("user@%1.service").arg(uid); }

// Whether a process runs in a unit the desktop made for one application
// ("app-gnome-org.gnome.Terminal-2114.scope", "app-org.kde.konsole@….service")
// below the user's service manager. Flatpak makes its own for each of its
// applications on any desktop, so those do not count.
bool inApplicationUnit(const QStringList &parts, const QString &manager)
{
    const qsizetype at = parts.indexOf(manager);
    if (at < 0)
        return false;
    for (qsizetype i = at + 1; i < parts.size(); ++i) {
        const QString &unit = parts[i];
        if (!unit.startsWith(QLatin1String("app-")) || unit.startsWith(QLatin1String("app-flatpak-")))
            continue;
        if (unit.endsWith(QLatin1String(".scope")) || unit.endsWith(QLatin1String(".service")))
            return true;
    }
    return false;
}

// The units the desktop's own session services run in below the user's
// service manager (GNOME's and Plasma's shells, settings daemons and helpers,
// the portals, the buses, the audio server). D-Bus activated applications
// run in "dbus-:1.2-…" and "app-…" units, which none of these begin.
bool inSessionServiceUnit(const QStringList &parts, const QString &manager)
{
    static const QStringList prefixes{
        QStringLiteral("org.gnome."),
        QStringLiteral("plasma-"),
        QStringLiteral("gnome-session"),
        QStringLiteral("gnome-keyring"),
        QStringLiteral("xdg-desktop-portal"),
        QStringLiteral("xdg-document-portal"),
        QStringLiteral("xdg-permission-store"),
        QStringLiteral("at-spi-dbus-bus"),
        QStringLiteral("pipewire"),
        QStringLiteral("wireplumber"),
        QStringLiteral("pulseaudio"),
    };
    static const QSet<QString> units{QStringLiteral("dbus.service"), QStringLiteral("dbus-broker.service")};
    const qsizetype at = parts.indexOf(manager);
    if (at < 0)
        return false;
    for (qsizetype i = at + 1; i < parts.size(); ++i) {
        const QString &unit = parts[i];
        if (unit.endsWith(QLatin1String(".slice")))
            continue;
        if (!unit.endsWith(QLatin1String(".service")) && !unit.endsWith(QLatin1String(".scope")))
            return false;
        return units.contains(unit) ||
               std::any_of(prefixes.cbegin(), prefixes.cend(), [&](const QString &p) { return unit.startsWith(p); });
    }
    return false;
}

// The display manager's own service, where it runs the X server and greeter.
bool inDisplayManager(const QStringList &parts)
{
    static const QSet<QString> units{
        QStringLiteral("display-manager.service"),
        QStringLiteral("gdm.service"),
        QStringLiteral("gdm3.service"),
        QStringLiteral("lightdm.service"),
        QStringLiteral("sddm.service"),
        QStringLiteral("lxdm.service"),
        QStringLiteral("xdm.service"),
        QStringLiteral("slim.service"),
    };
    return parts.size() >= 2 && parts[0] == QLatin1String("system.slice") && units.contains(parts[1]);
}

std::optional<QString> loginSessionIn(const QStringList &parts)
{
    for (const QString &part : parts) {
        if (part.startsWith(QLatin1String("session-")) && part.endsWith(QLatin1String(".scope"))) {
            const QString id = part.mid(8, part.size() - 8 - 6);
            if (!id.isEmpty())
                return id;
        }
    }
    return std::nullopt;
}

// One listed process as the rule looks it up by pid: its row and its
// traits; nulls for a pid the table does not list.
struct Entry {
    const Process *row = nullptr;
    const Traits *traits = nullptr;
};

// The rule, with each row's traits at the same index; `find` looks a pid
// up (a pid listed twice stands for its last row).
template <typename Find>
QSet<qint32> markWith(const QList<Process> &processes, const std::vector<const Traits *> &traits, const Facts &facts,
                      const Find &find)
{
    QSet<qint32> parts;
    auto add = [&](qint32 pid) {
        if (find(pid).row)
            parts.insert(pid);
    };
    for (const qint32 pid : facts.found)
        add(pid);
    if (facts.serviceManager)
        add(*facts.serviceManager);
    if (facts.sessionLeader)
        add(*facts.sessionLeader);

    // Whoever started a display server holds the display up: ending xinit,
    // the display manager or the script that runs a virtual display ends it.
    // The same holds for a session bus and whoever started it.
    for (const qint32 heldUp : facts.displayServers + facts.buses) {
        const Process *at = find(heldUp).row;
        for (int steps = 0; at && steps < maxSteps; ++steps) {
            const qint32 parent = at->ppid;
            if (parent <= 1 || parent == at->pid || (facts.serviceManager && parent == *facts.serviceManager))
                break;
            at = find(parent).row;
            if (at)
                parts.insert(at->pid);
        }
    }

    // The login session of this desktop: the one a found part runs in, or
    // the one the application was told.
    QSet<QString> ownSessions(facts.loginSessions.cbegin(), facts.loginSessions.cend());
    bool desktopMakesAppUnits = false;
    for (qsizetype i = 0; i < processes.size(); ++i) {
        const Process &p = processes[i];
        if (p.uid == facts.uid && traits[i]->loginSession && facts.found.contains(p.pid))
            ownSessions.insert(*traits[i]->loginSession);
        if (p.uid == facts.uid && traits[i]->applicationUnit)
            desktopMakesAppUnits = true;
    }

    for (qsizetype i = 0; i < processes.size(); ++i) {
        const Process &p = processes[i];
        const Traits &t = *traits[i];
        if (t.desktopProgram || t.displayManager || (p.uid == facts.uid && t.sessionService)) {
            parts.insert(p.pid);
            continue;
        }
        const std::optional<QString> &session = t.loginSession;
        if (!session)
            continue;
        if (!ownSessions.contains(*session)) {
            // Another login session: a greeter, or another user's desktop.
            if (p.uid != facts.uid)
                parts.insert(p.pid);
            continue;
        }
        // Where the desktop starts its applications in units of their own,
        // the login session's scope holds only the session itself. Where it
        // does not (a desktop started by xinit, one that leaves what it
        // launches beside itself), the scope holds the user's programs too,
        // and only the scope's leaders are the session's: what the login
        // started, and the user's first process below it.
        const Entry parent = find(p.ppid);
        const bool leader =
            p.uid != facts.uid || !parent.row || parent.row->uid != facts.uid || parent.traits->loginSession != session;
        if (desktopMakesAppUnits || leader)
            parts.insert(p.pid);
    }
    return parts;
}

// Whether two texts are the same; a shared copy is told without a look at
// its characters.
bool same(const QString &a, const QString &b) { return a.constData() == b.constData() ? a.size() == b.size() : a == b; }

// Whether two rows say the same to traitsOf().
bool sameTexts(const Process &a, const Process &b)
{
    return a.uid == b.uid && same(a.name, b.name) && same(a.exePath, b.exePath) && same(a.cgroup, b.cgroup);
}

} // namespace

bool isDesktopProgramName(const QString &nameOrBundleID)
{
    if (nameOrBundleID.isEmpty())
        return false;
    const QString lower = nameOrBundleID.toLower();
    if (namedProgram(lower))
        return true;
    // "org.gnome.Nautilus" → "nautilus"
    const qsizetype dot = lower.lastIndexOf(u'.');
    return dot >= 0 && programNames().contains(lower.mid(dot + 1));
}

std::optional<QString> loginSessionOf(const QString &cgroup) { return loginSessionIn(componentsOf(cgroup)); }

Traits traitsOf(const Process &process, quint32 uid)
{
    const QStringList parts = componentsOf(process.cgroup);
    const QString manager = managerUnit(uid);
    const bool named =
        isDesktopProgramName(process.name) ||
        (!process.exePath.isEmpty() && isDesktopProgramName(Text::lastPathComponentView(process.exePath).toString()));
    return Traits{named, inDisplayManager(parts), inSessionServiceUnit(parts, manager),
                  inApplicationUnit(parts, manager), loginSessionIn(parts)};
}

QSet<qint32> mark(const QList<Process> &processes, const Facts &facts)
{
    QList<Traits> traits;
    traits.reserve(processes.size());
    std::vector<const Traits *> byRow;
    byRow.reserve(size_t(processes.size()));
    QHash<qint32, qsizetype> byPid;
    byPid.reserve(processes.size());
    for (qsizetype i = 0; i < processes.size(); ++i) {
        traits.append(traitsOf(processes[i], facts.uid));
        byPid.insert(processes[i].pid, i);
    }
    for (const Traits &t : std::as_const(traits))
        byRow.push_back(&t);
    return markWith(processes, byRow, facts, [&](qint32 pid) {
        const auto at = byPid.constFind(pid);
        return at == byPid.cend() ? Entry{} : Entry{&processes[*at], &traits[*at]};
    });
}

QSet<qint32> Memo::mark(const QList<Process> &processes, const Facts &facts)
{
    ++round_;
    known_.reserve(size_t(processes.size()));
    byRow_.clear();
    byRow_.reserve(size_t(processes.size()));
    for (const Process &p : processes) {
        auto [it, fresh] = known_.try_emplace(p.pid);
        Known &known = it->second;
        if (fresh || known.uid != facts.uid || !sameTexts(known.row, p)) {
            known.row = p;
            known.uid = facts.uid;
            known.traits = traitsOf(p, facts.uid);
        }
        // The row of this call: its parent may have changed.
        known.current = &p;
        known.round = round_;
        byRow_.push_back(&known.traits);
    }
    // Only the listed processes are kept: an ended one's texts are let go.
    std::erase_if(known_, [this](const auto &entry) { return entry.second.round != round_; });
    return markWith(processes, byRow_, facts, [this](qint32 pid) {
        const auto at = known_.find(pid);
        return at == known_.end() ? Entry{} : Entry{at->second.current, &at->second.traits};
    });
}

bool touches(const AppGroup &group, const QSet<qint32> &parts)
{
    if (parts.isEmpty())
        return false;
    return parts.contains(group.leaderPID) ||
           std::any_of(group.pids.cbegin(), group.pids.cend(), [&](qint32 pid) { return parts.contains(pid); });
}

} // namespace Core::SessionParts

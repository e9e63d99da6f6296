/*
 * Lists what starts at login or boot, from autostart entries and systemd service units, as
 * Core::LaunchItem values. The table from folders goes to read, which picks files by suffix,
 * passes their text to parseAutostart or parseUnit, and drops names already found for the same
 * scope and kind. Whether a unit is enabled comes from the link folders that enabledUnits
 * collects, not from the unit's own text. The functions after read only build systemctl arguments,
 * interpret its listing and derive unit names; they run nothing.
 */
#include "Platform/desktop/StartupItems.h"

#include "Core/Text.h"
#include "Platform/desktop/DesktopApps.h"
#include "Platform/files/FileWalk.h"
#include "Platform/files/KeyFile.h"
#include "Platform/files/LocalFileAccess.h"

#include <QFile>
#include <QFileInfo>

namespace Platform::StartupItems {

namespace {

using Scope = Core::LaunchItem::Scope;

constexpr qint64 kMaxFileBytes = 256 * 1024;

const QString &desktopGroup()
{
    static const QString g = QStringLiteral("Desktop Entry");
    return g;
}

// Only a regular file is read (a FIFO planted in a startup folder must not
// hold the scan), and only its beginning.
std::optional<QByteArray> readSmallFile(const QString &path) { return LocalFileAccess().contents(path, kMaxFileBytes); }

// The program of an ExecStart= line: its first word, without the prefixes
// that change how systemd runs it.
std::optional<QString> unitProgram(const QString &execStart)
{
    QString s = execStart.trimmed();
    // Prefixes can be combined, so all leading ones go: "-@/usr/bin/foo --bar" leaves
    // "/usr/bin/foo --bar", and the program is /usr/bin/foo.
    while (!s.isEmpty() && QStringLiteral("@-:+!").contains(s.front()))
        s.remove(0, 1);
    if (s.isEmpty())
        return std::nullopt;
    if (s.front() == u'"') {
        const auto end = s.indexOf(u'"', 1);
        // Position 1 means an empty pair of quotes and -1 a missing closing quote; neither names a
        // program. Spaces inside the quotes are kept.
        return end > 1 ? std::optional(s.mid(1, end - 1)) : std::nullopt;
    }
    const auto space = s.indexOf(u' ');
    return space < 0 ? s : s.left(space);
}

bool isTemplateInstanceOf(const QString &instance, const QString &templateUnit)
{
    // foo@.service is enabled through foo@<instance>.service links.
    const auto at = templateUnit.indexOf(u'@');
    if (at < 0 || templateUnit.mid(at + 1, 1) != u".")
        return false;
    const QString stem = templateUnit.left(at + 1);
    const QString suffix = templateUnit.mid(at + 1);
    return instance.startsWith(stem) && instance.endsWith(suffix) && instance.size() > templateUnit.size();
}

bool isEnabled(const QString &unit, const QSet<QString> &enabled)
{
    if (enabled.contains(unit))
        return true;
    for (const QString &e : enabled) {
        if (isTemplateInstanceOf(e, unit))
            return true;
    }
    return false;
}

bool isMasked(const QString &path)
{
    const QFileInfo fi(path);
    // A link to /dev/null is how systemd marks a unit that must not be started at all.
    return fi.isSymLink() && fi.symLinkTarget() == u"/dev/null";
}

} // namespace

// The order is a rule: read keeps the first file of a name within one scope and kind, so a unit in
// /etc hides its namesake in /usr/lib. User and global entries have different scopes and are both
// listed.
QList<Folder> folders(const Paths &paths)
{
    const QString userUnits = paths.configHome + QStringLiteral("/systemd/user");
    const QStringList userEnablement{userUnits, QStringLiteral("/etc/systemd/user")};
    const QStringList systemEnablement{QStringLiteral("/etc/systemd/system")};
    return {
        {paths.configHome + QStringLiteral("/autostart"), Kind::autostart, Scope::user, {}},
        {userUnits, Kind::unit, Scope::user, userEnablement},
        {QStringLiteral("/etc/xdg/autostart"), Kind::autostart, Scope::global, {}},
        {QStringLiteral("/etc/systemd/user"), Kind::unit, Scope::global, userEnablement},
        {QStringLiteral("/usr/lib/systemd/user"), Kind::unit, Scope::global, userEnablement},
        {QStringLiteral("/etc/systemd/system"), Kind::unit, Scope::daemon, systemEnablement},
        {QStringLiteral("/usr/lib/systemd/system"), Kind::unit, Scope::daemon, systemEnablement},
    };
}

std::optional<Core::LaunchItem> parseAutostart(const QByteArray &text, const QString &path, Scope scope)
{
    const KeyFile file = KeyFile::parse(text);
    if (!file.hasGroup(desktopGroup()))
        return std::nullopt;
    // An entry without Type= is accepted; one that names another type, such as Link, is not.
    const QString type = file.value(desktopGroup(), QStringLiteral("Type"));
    if (!type.isEmpty() && type != u"Application")
        return std::nullopt;
    QString id = Core::Text::lastPathComponent(path);
    // Cuts the last 8 characters unchecked, so the path must end in ".desktop", as read ensures.
    // The -1 leaves out the literal's terminating zero.
    id.chop(int(sizeof(".desktop") - 1));
    if (id.isEmpty())
        return std::nullopt;
    Core::LaunchItem item;
    item.path = path;
    item.label = id;
    // Listed by the name it gives itself, as the desktop's own autostart
    // settings list it.
    if (const QString name = KeyFile::unescaped(file.value(desktopGroup(), QStringLiteral("Name"))).trimmed();
        !name.isEmpty())
        item.name = name;
    const QStringList exec = DesktopApps::splitExec(file.value(desktopGroup(), QStringLiteral("Exec")));
    if (!exec.isEmpty())
        item.program = exec.first();
    item.runAtLoad = true;
    item.keepAlive = false;
    item.disabled = file.value(desktopGroup(), QStringLiteral("Hidden")) == u"true" ||
                    file.value(desktopGroup(), QStringLiteral("X-GNOME-Autostart-enabled")) == u"false";
    item.scope = scope;
    return item;
}

// Gives an item even for empty text, with path, label and scope set; read relies on this for
// masked units.
Core::LaunchItem parseUnit(const QByteArray &text, const QString &path, Scope scope, bool enabled)
{
    const KeyFile file = KeyFile::parse(text);
    Core::LaunchItem item;
    item.path = path;
    item.label = Core::Text::lastPathComponent(path);
    item.scope = scope;
    const QStringList starts = file.values(QStringLiteral("Service"), QStringLiteral("ExecStart"));
    for (const QString &s : starts) {
        // Empty ExecStart= lines are passed over; the first one with text names the program, even
        // when the unit runs several.
        if (!s.trimmed().isEmpty()) {
            item.program = unitProgram(s);
            break;
        }
    }
    // WantedBy= may be repeated and may hold several targets on a line; both forms end up in one
    // list.
    QStringList targets;
    for (const QString &v : file.values(QStringLiteral("Install"), QStringLiteral("WantedBy")))
        targets += v.split(u' ', Qt::SkipEmptyParts);
    QStringList startTargets{QStringLiteral("default.target")};
    if (scope == Scope::daemon)
        startTargets << QStringLiteral("multi-user.target") << QStringLiteral("graphical.target");
    // Tells what the unit asks for once enabled; whether it is enabled shows only in disabled.
    for (const QString &t : targets) {
        if (startTargets.contains(t))
            item.runAtLoad = true;
    }
    const QString restart = file.value(QStringLiteral("Service"), QStringLiteral("Restart"));
    item.keepAlive = restart == u"always" || restart == u"on-failure";
    // A unit without an [Install] section is started by others and can be
    // neither enabled nor disabled.
    item.disabled = file.hasGroup(QStringLiteral("Install")) && !enabled;
    return item;
}

// The names of the links are enough: default.target.wants/foo.service adds "foo.service". Which
// target wants it is not kept, and a folder that can't be listed adds nothing.
QSet<QString> enabledUnits(const QStringList &configFolders)
{
    QSet<QString> units;
    for (const QString &folder : configFolders) {
        const auto entries = FileWalk::list(folder);
        if (!entries)
            continue;
        for (const FileWalk::Listed &e : *entries) {
            if (!e.isDirectory ||
                !(e.name.endsWith(QStringLiteral(".wants")) || e.name.endsWith(QStringLiteral(".requires"))))
                continue;
            if (const auto links = FileWalk::names(folder + u'/' + e.name)) {
                for (const QString &n : *links)
                    units.insert(n);
            }
        }
    }
    return units;
}

QList<Core::LaunchItem> read(const QList<Folder> &folders)
{
    QList<Core::LaunchItem> items;
    QSet<QString> seen; // scope/kind/label
    QHash<QString, QSet<QString>> enabledByFolders;
    for (const Folder &folder : folders) {
        auto names = FileWalk::names(folder.path).value_or(QStringList());
        Core::Text::plainSort(names);
        const QString suffix = folder.kind == Kind::autostart ? QStringLiteral(".desktop") : QStringLiteral(".service");
        // Folders with the same enablement list share one scan: the table's five unit folders need
        // only two, one for the user's units and one for the system's.
        const QString enablementKey = folder.enablement.join(u'\n');
        if (folder.kind == Kind::unit && !enabledByFolders.contains(enablementKey))
            enabledByFolders.insert(enablementKey, enabledUnits(folder.enablement));
        for (const QString &name : std::as_const(names)) {
            if (!name.endsWith(suffix) || name.size() == suffix.size())
                continue;
            const QString path = folder.path + u'/' + name;
            const QString key =
                QString::number(int(folder.scope)) + u'/' + QString::number(int(folder.kind)) + u'/' + name;
            if (seen.contains(key))
                continue;
            std::optional<Core::LaunchItem> item;
            // Tested before reading, because /dev/null is no regular file and the masked unit
            // would otherwise be missing from the list.
            if (folder.kind == Kind::unit && isMasked(path)) {
                Core::LaunchItem masked = parseUnit({}, path, folder.scope, false);
                // Needed because empty text has no [Install] section, which parseUnit reports as
                // not disabled.
                masked.disabled = true;
                item = masked;
            } else if (const auto text = readSmallFile(path)) {
                if (folder.kind == Kind::autostart)
                    item = parseAutostart(*text, path, folder.scope);
                else
                    item = parseUnit(*text, path, folder.scope, isEnabled(name, enabledByFolders.value(enablementKey)));
            }
            if (!item)
                continue;
            // Marked only once an item exists, so an unreadable or rejected file doesn't hide a
            // usable one of the same name in a later folder.
            seen.insert(key);
            items << *item;
        }
    }
    return items;
}

bool isUnitPath(const QString &path) { return path.endsWith(QStringLiteral(".service")); }

QStringList listUnitsArguments()
{
    // The last two options drop the status marks and the header and footer, so each line starts
    // with a unit name, as runningUnits expects. --all brings in inactive units too, which
    // runningUnits filters out.
    return {QStringLiteral("--user"), QStringLiteral("list-units"), QStringLiteral("--type=service"),
            QStringLiteral("--all"),  QStringLiteral("--plain"),    QStringLiteral("--no-legend")};
}

QSet<QString> runningUnits(const QString &listUnitsOutput)
{
    QSet<QString> units;
    for (const QString &line : listUnitsOutput.split(u'\n', Qt::SkipEmptyParts)) {
        // Collapses the column padding: "foo.service loaded active running Foo" has the unit at 0
        // and its active state at 2.
        const QStringList fields = line.simplified().split(u' ', Qt::SkipEmptyParts);
        if (fields.size() < 3)
            continue;
        const QString &active = fields[2];
        if (active == u"active" || active == u"activating" || active == u"reloading")
            units.insert(fields[0]);
    }
    return units;
}

QString autostartUnitName(const QString &desktopId)
{
    // systemd's unit-name escaping: "/" becomes "-", anything but ASCII
    // letters, digits, ":", "_" and "." (and a leading ".") becomes \xNN.
    const QByteArray raw = desktopId.toUtf8();
    QString escaped;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(raw[i]);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' ||
                           c == '_' || (c == '.' && i > 0);
        if (c == '/')
            escaped += u'-';
        else if (plain)
            escaped += QChar(c);
        else
            escaped += QStringLiteral("\\x%1").arg(c, 2, 16, QLatin1Char('0'));
    }
    return QStringLiteral("app-") + escaped + QStringLiteral("@autostart.service");
}

QStringList disableArguments(const QString &unit)
{
    // --now also stops the running unit. The "--" ends the options, so a unit name that begins
    // with "-" is not read as one.
    return {QStringLiteral("--user"), QStringLiteral("disable"), QStringLiteral("--now"), QStringLiteral("--"), unit};
}

// Stops the unit for now and leaves its enablement as it is, unlike disableArguments.
QStringList stopArguments(const QString &unit)
{
    return {QStringLiteral("--user"), QStringLiteral("stop"), QStringLiteral("--"), unit};
}

} // namespace Platform::StartupItems

/*
 * Launches one desktop entry, trying D-Bus activation first where the entry asks for it and
 * running Exec= otherwise. launch() reads and checks the file, then either awaits the reply to
 * Activate or hands the parsed keys to runExec(), which resolves the program and passes it to
 * start(). Nothing is started until the type and TryExec= checks have passed. Lookups of programs,
 * the locale and the bus come from the Environment passed in, so a caller can replace what
 * fromSystem() collects. Failures come back as a Result with an outcome and a detail text.
 */
#include "Platform/desktop/DesktopLaunch.h"

#include "Platform/desktop/DesktopApps.h"
#include "Platform/desktop/DesktopExec.h"
#include "Platform/files/Paths.h"
#include "Platform/files/WholeFile.h"
#include "Platform/proc/ChildProcess.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QVariantMap>

#include <qcoro/qcorodbus.h>

namespace Platform::DesktopLaunch {

namespace {

const QString kGroup = QStringLiteral("Desktop Entry");
constexpr qsizetype kMaxEntryBytes = 256 * 1024;

Result result(Outcome outcome, const QString &detail = {}) { return Result{outcome, detail, 0}; }

// TryExec= and Exec= name a program by absolute path or by bare name.
QString installedProgram(const QString &program, const QStringList &pathDirs)
{
    if (program.startsWith(u'/'))
        return ChildProcess::isExecutableFile(program) ? program : QString();
    return DesktopApps::resolveProgram(program, pathDirs);
}

// A timed-out call may still start the application: running Exec= as well
// could start it twice.
bool mayStillActivate(const QDBusError &error)
{
    return error.type() == QDBusError::NoReply || error.type() == QDBusError::Timeout ||
           error.type() == QDBusError::TimedOut;
}

// The list must not be empty: its first element is the program and the rest are its arguments.
Result start(const QStringList &arguments, const QString &workingDirectory)
{
    QProcess process;
    process.setProgram(arguments.first());
    process.setArguments(arguments.mid(1));
    // An empty folder leaves the child in our own current directory.
    process.setWorkingDirectory(workingDirectory);
    // The detached program must not read from, or wait on, whatever our own standard input is.
    process.setStandardInputFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (!process.startDetached(&pid))
        return result(Outcome::failed, arguments.first() + QStringLiteral(": ") + process.errorString());
    return Result{Outcome::started, {}, pid};
}

// Checks go from the entry's text to the system: a malformed line is reported as invalid before a
// missing program is reported as notInstalled, and Path= is looked at last.
Result runExec(const KeyFile &keys, const QString &file, const Environment &env)
{
    const QString exec = keys.value(kGroup, QStringLiteral("Exec"));
    if (exec.isEmpty())
        return result(Outcome::invalid, file + QStringLiteral(": no Exec="));
    const DesktopExec::Fields fields{KeyFile::unescaped(keys.value(kGroup, QStringLiteral("Icon"))),
                                     KeyFile::unescaped(localized(keys, kGroup, QStringLiteral("Name"), env.locale)),
                                     file};
    DesktopExec::Command command = DesktopExec::parse(exec, fields);
    if (!command.valid())
        return result(Outcome::invalid, file + QStringLiteral(": Exec= ") + command.error);
    // A name such as "bin/app" is neither absolute nor a bare name to look up on PATH, and its
    // meaning would depend on the current folder.
    if (command.arguments.first().contains(u'/') && !command.arguments.first().startsWith(u'/'))
        return result(Outcome::invalid, file + QStringLiteral(": Exec= names a relative path"));
    const QString program = installedProgram(command.arguments.first(), env.pathDirs);
    if (program.isEmpty())
        return result(Outcome::notInstalled, command.arguments.first() + QStringLiteral(" is not installed"));
    // start() then runs the very path that was just resolved, rather than having the name looked
    // up a second time.
    command.arguments.first() = program;
    const QString folder = KeyFile::unescaped(keys.value(kGroup, QStringLiteral("Path")));
    if (!folder.isEmpty() && (!QDir::isAbsolutePath(folder) || !QFileInfo(folder).isDir()))
        return result(Outcome::failed, folder + QStringLiteral(": no such folder (Path=)"));
    return start(command.arguments, folder);
}

} // namespace

Environment Environment::fromSystem()
{
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    Environment env;
    env.pathDirs = Paths::fromEnvironment(system).executableDirs;
    // In order of precedence. A variable that is set but empty is passed over like an unset one;
    // if all three are empty the locale stays empty and localized() uses the plain key.
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        env.locale = system.value(QString::fromLatin1(name));
        if (!env.locale.isEmpty())
            break;
    }
    env.bus = QDBusConnection::sessionBus();
    return env;
}

QString busName(const QString &desktopId)
{
    // Needs at least two parts joined by dots, none starting with a digit: "org.kde.kate" passes,
    // while "firefox" gives an empty name and so is launched through Exec=.
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z_-][A-Za-z0-9_-]*(\\.[A-Za-z_-][A-Za-z0-9_-]*)+$"));
    return desktopId.size() <= 255 && valid.match(desktopId).hasMatch() ? desktopId : QString();
}

QString objectPath(const QString &desktopId)
{
    if (busName(desktopId).isEmpty())
        return {};
    QString path = u'/' + desktopId;
    // "org.example.Text-Editor" becomes "/org/example/Text_Editor"; an object path may not contain
    // a hyphen.
    path.replace(u'.', u'/').replace(u'-', u'_');
    return path;
}

QString localized(const KeyFile &file, const QString &group, const QString &key, const QString &locale)
{
    // lang_COUNTRY.ENCODING@MODIFIER: the encoding plays no part.
    static const QRegularExpression form(QStringLiteral("^([^_.@]+)(?:_([^.@]+))?(?:\\.[^@]*)?(?:@(.+))?$"));
    // For "de_AT.UTF-8@euro" the captures are de, AT and euro, and the keys tried are
    // Name[de_AT@euro], Name[de_AT], Name[de@euro] and Name[de], from most to least specific. An
    // empty locale does not match.
    const auto m = form.match(locale);
    if (m.hasMatch() && locale != u"C" && locale != u"POSIX") {
        const QString lang = m.captured(1), country = m.captured(2), modifier = m.captured(3);
        QStringList tries;
        if (!country.isEmpty() && !modifier.isEmpty())
            tries << lang + u'_' + country + u'@' + modifier;
        if (!country.isEmpty())
            tries << lang + u'_' + country;
        if (!modifier.isEmpty())
            tries << lang + u'@' + modifier;
        tries << lang;
        for (const QString &t : tries) {
            const QString v = file.value(group, key + u'[' + t + u']');
            // An empty translation counts as missing, so the search goes on to the next form.
            if (!v.isEmpty())
                return v;
        }
    }
    return file.value(group, key);
}

// The parameters are taken by value because the coroutine suspends while it waits for the bus;
// references to a caller's objects could dangle by the time it resumes.
QCoro::Task<Result> launch(QString file, QString desktopId, Environment env)
{
    const auto text = WholeFile::readRegular(file, kMaxEntryBytes, WholeFile::Overlong::refuse);
    if (!text)
        co_return result(Outcome::invalid, file + QStringLiteral(": cannot be read"));
    // Parsed without a selection: Path=, DBusActivatable= and the translated names used below are
    // not among the keys a scan keeps.
    const KeyFile keys = KeyFile::parse(*text);
    if (keys.value(kGroup, QStringLiteral("Type")) != u"Application")
        co_return result(Outcome::invalid, file + QStringLiteral(": not an application entry"));
    const QString tryExec = KeyFile::unescaped(keys.value(kGroup, QStringLiteral("TryExec")));
    if (!tryExec.isEmpty() && installedProgram(tryExec, env.pathDirs).isEmpty())
        co_return result(Outcome::notInstalled, tryExec + QStringLiteral(" is not installed (TryExec=)"));

    const QString name = busName(desktopId);
    // All three must hold; an entry whose id is no bus name, or a session without a bus, goes
    // straight to Exec=.
    if (keys.value(kGroup, QStringLiteral("DBusActivatable")) == u"true" && !name.isEmpty() && env.bus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            name, objectPath(desktopId), QStringLiteral("org.freedesktop.Application"), QStringLiteral("Activate"));
        // Activate takes one argument, a map of platform data, which is empty here but must still
        // be sent to match the method's signature.
        call << QVariantMap();
        QDBusPendingCall pending = env.bus.asyncCall(call, env.activationTimeoutMs);
        // Suspends without blocking the event loop until a reply, an error or the timeout arrives.
        co_await pending;
        const QDBusPendingReply<> reply = pending;
        if (!reply.isError())
            co_return result(Outcome::activated);
        // Only errors that leave the outcome unknown stop here. Any other error falls through to
        // Exec= below.
        if (mayStillActivate(reply.error()))
            co_return result(Outcome::failed, name + QStringLiteral(": no answer to Activate"));
        // Not on the bus after all (no service file, a broken one): Exec= is
        // what the entry offers for that.
    }
    co_return runExec(keys, file, env);
}

} // namespace Platform::DesktopLaunch

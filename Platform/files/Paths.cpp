/*
 * Builds the folder set from environment variables alone without looking at the disk, so a folder
 * named in it need not exist. Home is set first because the four fallbacks are built on it.
 */
#include "Platform/files/Paths.h"

#include <QDir>

namespace Platform {

namespace {
// XDG says a relative value is invalid and must be ignored.
QString absoluteOr(const QString &value, const QString &fallback)
{
    return (!value.isEmpty() && QDir::isAbsolutePath(value)) ? QDir::cleanPath(value) : fallback;
}
} // namespace

Paths Paths::fromEnvironment(const QProcessEnvironment &env)
{
    Paths p;
    p.home = QDir::cleanPath(env.value(QStringLiteral("HOME")));
    p.dataHome = absoluteOr(env.value(QStringLiteral("XDG_DATA_HOME")), p.home + QStringLiteral("/.local/share"));
    p.configHome = absoluteOr(env.value(QStringLiteral("XDG_CONFIG_HOME")), p.home + QStringLiteral("/.config"));
    p.cacheHome = absoluteOr(env.value(QStringLiteral("XDG_CACHE_HOME")), p.home + QStringLiteral("/.cache"));
    p.stateHome = absoluteOr(env.value(QStringLiteral("XDG_STATE_HOME")), p.home + QStringLiteral("/.local/state"));
    const QString dirs = env.value(QStringLiteral("XDG_DATA_DIRS"));
    // Relative entries are dropped one by one: "share:/opt/share/" leaves just /opt/share. The
    // defaults step in only when no entry survives, so an unset variable and one with nothing but
    // relative entries end alike.
    for (const QString &d : dirs.split(u':', Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(d))
            p.dataDirs << QDir::cleanPath(d);
    }
    if (p.dataDirs.isEmpty())
        p.dataDirs = {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")};
    // A relative PATH entry would resolve against whatever folder we run in.
    for (const QString &d : env.value(QStringLiteral("PATH")).split(u':', Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(d))
            p.executableDirs << QDir::cleanPath(d);
    }
    return p;
}

} // namespace Platform

#pragma once

#include "Ferrowick/features/clean/FileScanner.h"
#include "Platform/support/FileTrees.h"
#include "common/TempHome.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

// A temporary home for the cleaner's scans with the system's folders
// replaced by fixture folders: a "system" data folder for launchers, a
// Flatpak installation, startup folders and a stand-in for systemctl that
// records its arguments. Nothing of the real machine is read or changed.
class CleanHome {
public:
    CleanHome()
    {
        EXPECT_TRUE(home.isValid() && system.isValid());
        places.paths = Platform::Paths::fromEnvironment();
        places.paths.stateHome = home.path() + QStringLiteral("/.local/state"); // TempHome leaves it to the environment
        places.downloads = home.path() + QStringLiteral("/Downloads");
        places.uid = ::getuid();
        places.ownBundleID = QStringLiteral("dev.ferrowick.Ferrowick");
        places.launcherDataDirs = {places.paths.dataHome, systemData()};
        places.flatpakAppFolders = {system.path() + QStringLiteral("/flatpak/app")};
        using Platform::StartupItems::Folder;
        using Platform::StartupItems::Kind;
        using Scope = Core::LaunchItem::Scope;
        places.startupFolders = {
            {places.paths.configHome + QStringLiteral("/autostart"), Kind::autostart, Scope::user, {}},
            {userUnits(), Kind::unit, Scope::user, {userUnits()}},
            {system.path() + QStringLiteral("/etc/xdg/autostart"), Kind::autostart, Scope::global, {}},
            {system.path() + QStringLiteral("/lib/systemd/system"), Kind::unit, Scope::daemon, {}},
        };
        QDir().mkpath(places.paths.stateHome);
    }

    QString path() const { return home.path(); }
    QString systemData() const { return system.path() + QStringLiteral("/share"); }
    QString userUnits() const { return places.paths.configHome + QStringLiteral("/systemd/user"); }
    QString log() const { return system.path() + QStringLiteral("/systemctl.log"); }

    // A launcher in a data folder's applications/.
    void launcher(const QString &dataDir, const QString &id, const QString &name, const QString &exec,
                  const QByteArray &extra = {})
    {
        FileTrees::bytes(dataDir + QStringLiteral("/applications/") + id + QStringLiteral(".desktop"),
                         "[Desktop Entry]\nType=Application\nName=" + name.toUtf8() + "\nExec=" + exec.toUtf8() + "\n" +
                             extra);
    }

    // An executable program file.
    void program(const QString &path, qint64 size = 100)
    {
        FileTrees::file(path, size, "#!/bin/sh\n");
        FileTrees::chmod(path, 0755);
    }

    // systemctl that records "<arguments>" per call in log(), prints `listing`
    // and exits with `status` (its standard error says why: `reason`).
    void stubSystemctl(const QByteArray &listing, int status = 0, const QByteArray &reason = "Unit not loaded.\n")
    {
        const QString script = system.path() + QStringLiteral("/systemctl");
        FileTrees::bytes(script, "#!/bin/sh\necho \"$*\" >> '" + QFile::encodeName(log()) + "'\ncat <<'EOF'\n" +
                                     listing + "EOF\n" + (status ? "cat >&2 <<'EOF'\n" + reason + "EOF\n" : "") +
                                     "exit " + QByteArray::number(status) + "\n");
        FileTrees::chmod(script, 0755);
        places.systemctl = script;
    }

    QStringList calls() const
    {
        QFile f(log());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    TempHome home;
    QTemporaryDir system;
    FileScanner::Places places;
};

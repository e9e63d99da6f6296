#pragma once

#include "Platform/files/KeyFile.h"

#include <QDBusConnection>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

// Starts an installed application from its desktop entry, as the desktop's
// own launchers do: TryExec= must name an installed program, Exec= is parsed
// strictly (DesktopExec) and run without a shell in the folder Path= names,
// and an entry with DBusActivatable=true is first asked over the session bus
// to activate, its Exec= the fallback when that fails.
namespace Platform::DesktopLaunch {

enum class Outcome {
    started,      // the program of Exec= was started
    activated,    // the application answered Activate on the bus
    notInstalled, // TryExec= or the program of Exec= is missing: nothing ran
    invalid,      // no application entry, or an Exec= that cannot be run
    failed,       // the program could not be started; see `detail`
};

struct Result {
    Outcome outcome = Outcome::failed;
    QString detail; // what went wrong, for the log
    qint64 pid = 0; // the started program's, when `started`
};

struct Environment {
    QStringList pathDirs;           // where bare program names are looked up ($PATH)
    QString locale;                 // the messages locale (lang_COUNTRY.ENCODING@MODIFIER) for Name=
    QDBusConnection bus{QString()}; // where DBusActivatable entries are activated
    int activationTimeoutMs = 25000;

    // Ours: $PATH, the messages locale and the session bus.
    static Environment fromSystem();
};

// The bus name and object of an application activated by its desktop-file
// id: the id itself, and "/" + the id with "." as "/" and "-" as "_".
// Empty when the id is no valid bus name.
QString busName(const QString &desktopId);
QString objectPath(const QString &desktopId);

// The value of a localised key for `locale`: Key[lang_COUNTRY@MODIFIER],
// Key[lang_COUNTRY], Key[lang@MODIFIER], Key[lang], then Key.
QString localized(const KeyFile &file, const QString &group, const QString &key, const QString &locale);

// Launches the entry in `file` whose desktop-file id is `desktopId` (without
// ".desktop"), with no files to open. The started program outlives us; where
// it becomes our child (we are the child subreaper), the child reaper waits
// for it.
QCoro::Task<Result> launch(QString file, QString desktopId, Environment env);

} // namespace Platform::DesktopLaunch

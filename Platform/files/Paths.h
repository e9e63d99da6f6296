#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace Platform {

// The user's folders as the XDG base-directory rules give them. Built from an
// environment so tests can hand in a temporary home.
struct Paths {
    QString home;
    QString dataHome;           // $XDG_DATA_HOME or ~/.local/share
    QString configHome;         // $XDG_CONFIG_HOME or ~/.config
    QString cacheHome;          // $XDG_CACHE_HOME or ~/.cache
    QString stateHome;          // $XDG_STATE_HOME or ~/.local/state
    QStringList dataDirs;       // $XDG_DATA_DIRS or /usr/local/share:/usr/share
    QStringList executableDirs; // the absolute folders of $PATH, in order

    static Paths fromEnvironment(const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment());

    // Where installed applications keep their desktop entries' folders, the
    // user's own first.
    QStringList dataDirsInPriorityOrder() const { return QStringList{dataHome} + dataDirs; }

    // Our own folders: Application Support and the widget's shared container.
    QString appSupport() const { return dataHome + QStringLiteral("/Ferrowick"); }
    QString groupContainer() const { return appSupport() + QStringLiteral("/group"); }
};

} // namespace Platform

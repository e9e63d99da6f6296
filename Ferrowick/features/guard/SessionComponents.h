#pragma once

#include <QString>

// True for the programs of the desktop session itself (panel, window
// manager, file manager, session services) and for this application, named
// by process name or desktop id: nothing the guard quits, even before the
// session's running processes are known.
bool isSessionComponent(const QString &nameOrBundleID);

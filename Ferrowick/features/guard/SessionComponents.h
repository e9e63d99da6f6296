#pragma once

#include <QString>

// True for the parts of the desktop session itself (panel, window manager,
// file manager, session services) and for this application, named by process
// name or desktop id: nothing the guard quits.
bool isSessionComponent(const QString &nameOrBundleID);

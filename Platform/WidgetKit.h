#pragma once

#include <QString>

// The link between the application and the widget host: the host listens on
// the session bus and rebuilds every widget's timeline when told to.
namespace Platform::WidgetKit {

inline QString interfaceName() { return QStringLiteral("dev.ferrowick.Ferrowick.Widgets"); }
inline QString objectPath() { return QStringLiteral("/dev/ferrowick/Ferrowick/Widgets"); }
inline QString reloadSignalName() { return QStringLiteral("ReloadAllTimelines"); }

// Broadcasts the reload signal on the session bus. Safe from any thread;
// false when there is no session bus (nothing is delivered then).
bool reloadAllTimelines();

} // namespace Platform::WidgetKit

#pragma once

#include <QSet>
#include <QString>

namespace Platform::AppIdentity {

// The desktop-file id, D-Bus name and bundle identifier of Ferrowick.
inline QString appId() { return QStringLiteral("dev.ferrowick.Ferrowick"); }
inline QString busName() { return appId(); }
inline QString objectPath() { return QStringLiteral("/dev/ferrowick/Ferrowick"); }
// The installed version; kept equal to the project version of the build.
inline QString version() { return QStringLiteral("0.1.0"); }
// The file names of the programs Ferrowick installs: the application (under
// either spelling of its name) and the desktop-widget host.
inline QSet<QString> programNames()
{
    return {QStringLiteral("Ferrowick"), QStringLiteral("ferrowick"), QStringLiteral("ferrowick-widgets")};
}

} // namespace Platform::AppIdentity

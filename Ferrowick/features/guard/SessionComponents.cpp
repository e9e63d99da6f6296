/*
 * Matches a name against this application's id and the known desktop programs; an empty name
 * matches nothing.
 */
#include "Ferrowick/features/guard/SessionComponents.h"

#include "Core/SessionParts.h"
#include "Platform/desktop/AppIdentity.h"

bool isSessionComponent(const QString &nameOrBundleID)
{
    if (nameOrBundleID.isEmpty())
        return false;
    return nameOrBundleID == Platform::AppIdentity::appId() || Core::SessionParts::isDesktopProgramName(nameOrBundleID);
}

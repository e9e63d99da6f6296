#include "Ferrowick/shell/NotificationCategories.h"

#include "Platform/desktop/Notifications.h"

void registerNotificationCategories(Platform::Notifications &center)
{
    // The desktop grants no permission to ask for: notifications show when a
    // notification server runs, and are simply not shown otherwise.
    using Action = Platform::Notifications::Action;
    const Action quit{QStringLiteral("quit"), QStringLiteral("Quit App"), /*destructive*/ true, /*foreground*/ false};
    const Action show{QStringLiteral("show"), QStringLiteral("Show"), /*destructive*/ false, /*foreground*/ true};
    center.setCategories({
        {QStringLiteral("app"), {quit, show}},
        {QStringLiteral("info"), {show}},
    });
}

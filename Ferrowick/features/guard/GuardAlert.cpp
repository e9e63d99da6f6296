/*
 * Turns an alert into a notification request, passing the identifier through unchanged while title
 * and body are first made displayable.
 */
#include "Ferrowick/features/guard/GuardAlert.h"

#include "Core/Text.h"

Platform::Notifications::Request GuardAlert::request() const
{
    Platform::Notifications::Request request;
    request.identifier = identifier;
    // Titles and bodies carry application names: shown, never obeyed.
    request.title = Core::Text::displayable(title);
    request.body = Core::Text::displayable(body);
    request.sound = true;
    // Tests presence, not content: an empty but set bundleID still gives category "app".
    if (bundleID) {
        request.categoryIdentifier = QStringLiteral("app");
        request.userInfo = {{QStringLiteral("bundleID"), *bundleID}};
    } else {
        request.categoryIdentifier = QStringLiteral("info");
    }
    return request;
}

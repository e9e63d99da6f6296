/*
 * Answers the guard views' questions about applications through replaceable functions. of binds
 * them to a workspace by reference, and displayName and path look an id up through find at each
 * call, so they reflect the index as it is then.
 */
#include "Ferrowick/features/guard/ui/AppCatalog.h"

#include "Core/Text.h"
#include "Platform/desktop/AppIdentity.h"

AppCatalog AppCatalog::of(const Workspace &workspace)
{
    AppCatalog catalog;
    catalog.find = [&workspace](const QString &bundleID) -> std::optional<App> {
        const auto *entry = workspace.index().byId(bundleID);
        if (!entry)
            return std::nullopt;
        return App{entry->root, entry->name};
    };
    catalog.running = [&workspace] { return workspace.runningApplications(); };
    catalog.ownBundleID = Platform::AppIdentity::appId();
    catalog.follow = [&workspace](QObject *receiver, std::function<void()> changed) {
        QObject::connect(&workspace, &Workspace::indexChanged, receiver, std::move(changed));
    };
    return catalog;
}

QString AppCatalog::displayName(const QString &bundleID) const
{
    // An unset find counts as not installed, since calling an empty std::function would throw.
    const auto app = find ? find(bundleID) : std::nullopt;
    // Both come from desktop entries anyone can write.
    if (!app || app->name.isEmpty())
        return Core::Text::displayable(bundleID);
    QString name = app->name;
    // An entry named "Notes.app" is shown as "Notes".
    name.remove(QStringLiteral(".app"));
    return Core::Text::displayable(name);
}

QString AppCatalog::path(const QString &bundleID) const
{
    const auto app = find ? find(bundleID) : std::nullopt;
    return app ? app->path : QString();
}

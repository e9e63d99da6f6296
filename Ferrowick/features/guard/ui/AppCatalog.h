#pragma once

#include "Ferrowick/engine/Workspace.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

// What the guard's views ask of the desktop about applications: the installed
// application behind a desktop id, and the applications running now. Tests
// hand in their own.
struct AppCatalog {
    struct App {
        QString path; // the application's root, standing in for its bundle
        QString name; // its display name
    };
    std::function<std::optional<App>(const QString &bundleID)> find;
    std::function<QList<RunningApplication>()> running;
    QString ownBundleID;
    // Calls `changed` while `receiver` lives whenever the installed
    // applications are read again; none in a catalog that never changes.
    std::function<void(QObject *receiver, std::function<void()> changed)> follow;

    // The workspace's installed desktop applications and its running ones;
    // the workspace must outlive the catalog.
    static AppCatalog of(const Workspace &workspace);

    // The name shown for an app: the installed application's name, with any
    // ".app" removed, else the id itself.
    QString displayName(const QString &bundleID) const;
    // The icon path of the installed application; empty when none.
    QString path(const QString &bundleID) const;
};

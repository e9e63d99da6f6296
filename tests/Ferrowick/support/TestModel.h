#pragma once

#include "EngineModules.h"
#include "Ferrowick/engine/Workspace.h"
#include "Ferrowick/features/clean/FileScanner.h"
#include "Ferrowick/model/AppModel.h"
#include "Platform/desktop/Notifications.h"
#include "Platform/session/UserDefaults.h"

#include <QDBusConnection>

#include <functional>
#include <memory>

// The services a test's model is built over: a workspace of its own with no
// installed applications, the notification server on the test's own session
// bus, and a settings file: the standard one the test pointed into its
// temporary home, or one of the environment's own at `ownDefaults`. A model
// that outlives a reset of the standard defaults needs its own file.
struct TestEnvironment {
    explicit TestEnvironment(const QString &ownDefaults = {})
        : own(ownDefaults.isEmpty() ? nullptr : std::make_unique<Platform::UserDefaults>(ownDefaults))
    {
    }

    Workspace workspace{Platform::DesktopApps::Index{}};
    Platform::Notifications notifications{QDBusConnection::sessionBus()};
    std::unique_ptr<Platform::UserDefaults> own;

    AppEnvironment environment(std::function<Core::Date()> clock = {})
    {
        AppEnvironment env;
        env.workspace = &workspace;
        // The standard file as it is when the model is built.
        env.defaults = own ? own.get() : &Platform::UserDefaults::standard();
        env.notifications = &notifications;
        env.clock = std::move(clock);
        // The features' readings of a pass see no machine of the user's.
        env.machine.proc = QStringLiteral("/nonexistent/proc");
        env.machine.sys = QStringLiteral("/nonexistent/sys");
        env.places = [] { return FileScanner::Places::fromEnvironment(); };
        return env;
    }
};

// A model of the test's own with its services and every feature's module;
// in a test program with the views, the features' parts of the shell too.
struct TestModel {
    explicit TestModel(std::function<Core::Date()> clock = {}, const QString &ownDefaults = {})
        : services(std::make_unique<TestEnvironment>(ownDefaults)),
          model(std::make_unique<AppModel>(services->environment(std::move(clock))))
    {
        installFeatures(*model);
    }
    AppModel &operator*() const { return *model; }
    AppModel *operator->() const { return model.get(); }
    AppModel *get() const { return model.get(); }

    std::unique_ptr<TestEnvironment> services;
    std::unique_ptr<AppModel> model;
};

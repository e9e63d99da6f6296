#pragma once

#include "Platform/desktop/Notifications.h"

#include <QString>
#include <optional>

// One notification of the guard engine, as its jobs decide it.
struct GuardAlert {
    QString identifier;
    QString title;
    QString body;
    std::optional<QString> bundleID; // the app it is about, if any

    // The one form of every guard notification: default sound, delivered at
    // once; category "app" with the app's bundle identifier as user info, or
    // "info" with none.
    Platform::Notifications::Request request() const;
    friend bool operator==(const GuardAlert &, const GuardAlert &) = default;
};

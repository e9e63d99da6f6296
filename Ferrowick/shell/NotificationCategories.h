#pragma once

namespace Platform {
class Notifications;
}

// Declares the two notification categories, "app" (Quit App, Show) and
// "info" (Show), on the desktop's notification service. Safe to call again:
// each call replaces the set with the same two.
void registerNotificationCategories(Platform::Notifications &center);

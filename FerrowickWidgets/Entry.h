#pragma once

#include "Core/Date.h"
#include "Core/WidgetSnapshot.h"

#include <optional>

// One moment of a widget's timeline: what it shows from `date` on. Without a
// snapshot the widgets ask the user to open the application.
struct Entry {
    Core::Date date;
    std::optional<Core::WidgetSnapshot> snapshot;

    friend bool operator==(const Entry &, const Entry &) = default;
};

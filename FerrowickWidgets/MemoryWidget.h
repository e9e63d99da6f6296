#pragma once

#include "FerrowickWidgets/Entry.h"
#include "Platform/desktop/WidgetKit.h"

// The "memory" widget: ring, pressure, heaviest apps and free disk; opens the
// Memory page.
struct MemoryWidget {
    static Platform::WidgetKit::StaticConfiguration<Entry> body();
};

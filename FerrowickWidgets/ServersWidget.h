#pragma once

#include "FerrowickWidgets/Entry.h"
#include "Platform/desktop/WidgetKit.h"

// The "servers" widget: the development servers listening on localhost;
// opens the Localhost page.
struct ServersWidget {
    static Platform::WidgetKit::StaticConfiguration<Entry> body();
};

#pragma once

#include "FerrowickWidgets/Entry.h"
#include "Platform/desktop/WidgetKit.h"

#include <QList>

// The widgets this program offers, in the order a gallery lists them.
struct FerrowickWidgets {
    static QList<Platform::WidgetKit::StaticConfiguration<Entry>> body();
};

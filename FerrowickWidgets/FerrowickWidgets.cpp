/*
 * Gathers the configurations of the memory and servers widgets into one list, memory first.
 */
#include "FerrowickWidgets/FerrowickWidgets.h"

#include "FerrowickWidgets/MemoryWidget.h"
#include "FerrowickWidgets/ServersWidget.h"

QList<Platform::WidgetKit::StaticConfiguration<Entry>> FerrowickWidgets::body()
{
    return {MemoryWidget::body(), ServersWidget::body()};
}

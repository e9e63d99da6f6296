/*
 * Builds the memory widget's configuration: its texts, the two families it supports, its link and
 * a factory. The factory makes a new view without a parent, so its caller has to take ownership.
 */
#include "FerrowickWidgets/MemoryWidget.h"

#include "FerrowickWidgets/MemoryWidgetView.h"

Platform::WidgetKit::StaticConfiguration<Entry> MemoryWidget::body()
{
    using Platform::WidgetKit::WidgetFamily;
    return {
        QStringLiteral("memory"),
        QStringLiteral("Memory"),
        QStringLiteral("Memory pressure, the heaviest apps and free disk space."),
        {WidgetFamily::systemSmall, WidgetFamily::systemMedium},
        QStringLiteral("ferrowick://memory"),
        [](const Entry &entry, WidgetFamily family) -> QWidget * { return new MemoryWidgetView(family, entry); },
    };
}

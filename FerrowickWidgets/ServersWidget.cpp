/*
 * Fills in the servers widget's static configuration; the content callback allocates a new
 * ServersWidgetView without a parent and ignores the family, so the caller has to take ownership
 * of it.
 */
#include "FerrowickWidgets/ServersWidget.h"

#include "FerrowickWidgets/ServersWidgetView.h"

Platform::WidgetKit::StaticConfiguration<Entry> ServersWidget::body()
{
    using Platform::WidgetKit::WidgetFamily;
    return {
        QStringLiteral("servers"),
        QStringLiteral("Local Servers"),
        QStringLiteral("Dev servers listening on localhost and whether they answer."),
        {WidgetFamily::systemSmall, WidgetFamily::systemMedium},
        QStringLiteral("ferrowick://localhost"),
        [](const Entry &entry, WidgetFamily) -> QWidget * { return new ServersWidgetView(entry); },
    };
}

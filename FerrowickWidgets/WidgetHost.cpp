/*
 * Runs the widget windows: one is created per accepted placement, fed with entries from the
 * provider and refreshed on schedule. The reload signal, the folder watcher and the timer all end
 * in reloadAllTimelines, which picks the current entry of a timeline, hands it to its window and
 * arms the timer for the earliest due date. The constructor runs the first reload itself; show
 * only places the windows and makes them visible.
 */
#include "FerrowickWidgets/WidgetHost.h"

#include "FerrowickWidgets/FerrowickWidgets.h"

#include <algorithm>

using Platform::WidgetKit::WidgetFamily;

QList<WidgetHost::Placement> WidgetHost::defaultPlacements()
{
    return {{QStringLiteral("memory"), WidgetFamily::systemSmall},
            {QStringLiteral("memory"), WidgetFamily::systemMedium},
            {QStringLiteral("servers"), WidgetFamily::systemMedium}};
}

QList<QPoint> WidgetHost::arrange(const QRect &available, const QList<QSize> &sizes)
{
    constexpr int margin = 24;
    constexpr int gap = 16;
    QList<QPoint> corners;
    int top = available.top() + margin;
    for (const QSize &size : sizes) {
        // QRect::right() is left + width - 1, hence the + 1. In an area 1280 wide starting at 0, a
        // window 300 wide gets x = 1280 - 24 - 300 = 956.
        corners << QPoint(available.right() + 1 - margin - size.width(), top);
        top += size.height() + gap;
    }
    return corners;
}

WidgetHost::WidgetHost(Provider provider, const std::optional<QString> &container, const QDBusConnection &bus,
                       std::function<Core::Date()> now, QList<Placement> placements, QObject *parent)
    : QObject(parent), provider_(std::move(provider)), now_(std::move(now)), listener_(bus)
{
    const auto widgets = FerrowickWidgets::body();
    for (const Placement &placement : placements) {
        const auto widget =
            std::find_if(widgets.cbegin(), widgets.cend(), [&](const auto &w) { return w.kind == placement.kind; });
        // An unknown kind or an unsupported family is skipped, so there can be fewer windows than
        // placements.
        if (widget == widgets.cend() || !widget->supportedFamilies.contains(placement.family))
            continue;
        auto window = std::make_unique<WidgetWindow>(*widget, placement.family);
        connect(window.get(), &WidgetWindow::linkActivated, this, &WidgetHost::linkActivated);
        windows_.push_back(std::move(window));
    }

    connect(&listener_, &Platform::WidgetKit::ReloadListener::reloadRequested, this, &WidgetHost::reloadAllTimelines);
    if (container) {
        watcher_ = std::make_unique<Platform::WidgetKit::ContainerWatcher>(*container);
        connect(watcher_.get(), &Platform::WidgetKit::ContainerWatcher::changed, this, &WidgetHost::reloadAllTimelines);
    }
    reloadTimer_.setSingleShot(true);
    reloadTimer_.setTimerType(Qt::VeryCoarseTimer); // a second late is fine; fewer wake-ups
    connect(&reloadTimer_, &QTimer::timeout, this, &WidgetHost::reloadAllTimelines);
    // Signals emitted during this call come before the creator can connect to the host; initial
    // contents have to be read through windows().
    reloadAllTimelines();
}

WidgetHost::~WidgetHost() = default;

void WidgetHost::show(const QRect &available)
{
    QList<QSize> sizes;
    for (const auto &window : windows_)
        sizes << window->size();
    const QList<QPoint> corners = arrange(available, sizes);
    for (size_t i = 0; i < windows_.size(); ++i) {
        windows_[i]->move(corners[qsizetype(i)]);
        windows_[i]->show();
    }
}

void WidgetHost::reloadAllTimelines()
{
    std::optional<Core::Date> earliest;
    for (const auto &window : windows_) {
        // The callback captures locals by reference and earliest is read right after the loop, so
        // it has to run before getTimeline returns.
        provider_.getTimeline({window->family(), false}, [&](const Provider::Timeline &timeline) {
            const Core::Date now = now_();
            // The latest entry that is due; the first when none is yet.
            std::optional<Entry> current;
            // Relies on ascending dates. With entries at 10, 20 and 30, a now of 25 ends on 20,
            // while a now of 5 keeps 10 although it is not due.
            for (const Entry &entry : timeline.entries) {
                if (!current || entry.date <= now)
                    current = entry;
            }
            if (current && window->setEntry(*current))
                emit contentChanged(window.get());
            const std::optional<Core::Date> last =
                timeline.entries.isEmpty() ? std::nullopt : std::optional(timeline.entries.last().date);
            if (const auto due = Platform::WidgetKit::reloadDate(timeline.policy, last, now))
                earliest = earliest ? std::min(*earliest, *due) : *due;
        });
    }
    // Keeps the date as computed, while the timer's delay has a floor: a date 200 ms ahead starts
    // a 1000 ms timer. With no date at all, stopping the timer cancels a wait left from an earlier
    // reload.
    nextReload_ = earliest;
    // A policy that is already due would otherwise rebuild without pause.
    if (earliest)
        reloadTimer_.start(std::max(minimumReloadDelayMs, Platform::WidgetKit::millisecondsUntil(*earliest, now_())));
    else
        reloadTimer_.stop();
    emit timelinesReloaded();
}

/*
 * Turns the shared snapshot file into timeline entries, reaching the clock, the folder and the
 * file through env_. getSnapshot and getTimeline both rely on loadSnapshot but treat an empty
 * result differently: the first substitutes the sample, the second passes on an entry without a
 * snapshot. Both call completion before they return.
 */
#include "FerrowickWidgets/Provider.h"

Provider::Environment Provider::Environment::system()
{
    return Environment{
        &Core::Date::now,
        [](const QString &appGroup) { return Platform::WidgetKit::containerURL(appGroup); },
        &Platform::WidgetKit::readContainerFile,
    };
}

Provider::Provider(Environment environment) : env_(std::move(environment)) {}

Entry Provider::placeholder(const Context &) const { return Entry{env_.now(), Core::WidgetSnapshot::placeholder()}; }

void Provider::getSnapshot(const Context &context, const std::function<void(Entry)> &completion) const
{
    const Core::Date date = env_.now();
    if (context.isPreview) {
        completion(Entry{date, Core::WidgetSnapshot::placeholder()});
        return;
    }
    completion(Entry{date, loadSnapshot().value_or(Core::WidgetSnapshot::placeholder())});
}

void Provider::getTimeline(const Context &, const std::function<void(Timeline)> &completion) const
{
    // Braced initialisers are evaluated left to right, so the entry is dated before the file is
    // read.
    const Entry entry{env_.now(), loadSnapshot()};
    // Counted from after the read, which may have been slow.
    const Core::Date next = env_.now().addingTimeInterval(reloadInterval);
    completion(Timeline{{entry}, Platform::WidgetKit::TimelineReloadPolicy::after(next)});
}

// Each failing step ends in the same empty result, so callers can't tell a missing folder from an
// unreadable, undecodable or stale file.
std::optional<Core::WidgetSnapshot> Provider::loadSnapshot() const
{
    const std::optional<QString> container = env_.containerURL(Core::WidgetSnapshot::appGroup);
    if (!container)
        return std::nullopt;
    const std::optional<QByteArray> data = env_.readFile(*container, Core::WidgetSnapshot::fileName, maxFileBytes);
    if (!data)
        return std::nullopt;
    std::optional<Core::WidgetSnapshot> snapshot = Core::WidgetSnapshot::decode(*data);
    if (!snapshot)
        return std::nullopt;
    // A snapshot from the future counts as fresh.
    const double age = env_.now().timeIntervalSince(snapshot->at);
    // The limit itself is already too old: an age of 1199 seconds passes, 1200 doesn't.
    if (age >= freshnessLimit)
        return std::nullopt;
    return snapshot;
}

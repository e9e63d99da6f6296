#pragma once

#include "Core/AppGroup.h"
#include "Core/Date.h"
#include "Core/MemoryStats.h"
#include "Core/VitalsSample.h"
#include "Core/WidgetSnapshot.h"
#include "Ferrowick/model/PortRow.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

// Hands what the sampler's passes say of memory to the widget host as `widget.json` in the
// shared folder. It looks at most once a minute, writes only after a
// meaningful change or when the file is ten minutes old, and asks the host to
// reload its widgets only after a meaningful change. GUI thread only; the
// file is written from a background task.
class WidgetPublisher {
public:
    using Clock = std::function<Core::Date()>;
    using Reloader = std::function<void()>;
    using ServerRows = std::function<QList<PortRow>()>;

    static constexpr double examineInterval = 60;    // seconds between examined calls
    static constexpr double heartbeatInterval = 600; // seconds a steady file may age
    static constexpr qsizetype maxApps = 3;
    static constexpr qsizetype maxServers = 6;

    // `reload` runs on the background task after a meaningful change.
    explicit WidgetPublisher(Clock clock = &Core::Date::now, Reloader reload = defaultReloader());

    // Returns before the file is written; the servers are the ones
    // `serverRows` lists, asked only when the call is examined.
    void publish(const Core::MemoryStats &memory, const QList<Core::AppGroup> &groups, const Core::VitalsSample &vitals,
                 const ServerRows &serverRows);

    // The document for one pass's memory, groups, vitals and server rows.
    static Core::WidgetSnapshot document(const Core::MemoryStats &memory, const QList<Core::AppGroup> &groups,
                                         const Core::VitalsSample &vitals, const QList<PortRow> &rows, Core::Date now);

    const std::optional<Core::WidgetSnapshot> &last() const { return last_; }
    Core::Date lastWrite() const { return lastWrite_; }
    Core::Date lastFileWrite() const { return lastFileWrite_; }
    // The file's path, once computed; nothing when there is no shared folder.
    std::optional<QString> url();

private:
    static Reloader defaultReloader();

    std::optional<Core::WidgetSnapshot> last_;
    Core::Date lastWrite_;
    Core::Date lastFileWrite_;
    std::optional<std::optional<QString>> url_; // outer: computed yet
    Clock clock_;
    Reloader reload_;
};

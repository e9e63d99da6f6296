#pragma once

#include "Core/Date.h"
#include "Core/WidgetSnapshot.h"
#include "FerrowickWidgets/Entry.h"
#include "Platform/desktop/WidgetKit.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

// The widgets' one source of data: the snapshot file the application writes
// into the shared folder. It keeps nothing between calls; every request reads
// the file again, and a snapshot twenty minutes old counts as none.
class Provider {
public:
    using Context = Platform::WidgetKit::TimelineProviderContext;
    using Timeline = Platform::WidgetKit::Timeline<Entry>;

    // What the provider asks of the system, so tests can hand in their own.
    struct Environment {
        std::function<Core::Date()> now;
        std::function<std::optional<QString>(const QString &appGroup)> containerURL;
        std::function<std::optional<QByteArray>(const QString &container, const QString &fileName, qint64 maxBytes)>
            readFile;

        static Environment system();
    };

    static constexpr double freshnessLimit = 1200; // seconds
    static constexpr double reloadInterval = 900;  // seconds
    // The application writes a few hundred bytes; anything this large is not
    // its file.
    static constexpr qint64 maxFileBytes = 256 * 1024;

    explicit Provider(Environment environment = Environment::system());

    // A sample to show while nothing better is known; reads no file.
    Entry placeholder(const Context &context) const;
    // One entry that always carries a snapshot: the sample for previews and
    // whenever the file gives none.
    void getSnapshot(const Context &context, const std::function<void(Entry)> &completion) const;
    // One entry (without a snapshot when there is no fresh one) and a
    // request for a new timeline fifteen minutes on.
    void getTimeline(const Context &context, const std::function<void(Timeline)> &completion) const;
    // The fresh snapshot in the shared folder, or nothing.
    std::optional<Core::WidgetSnapshot> loadSnapshot() const;

private:
    Environment env_;
};

#pragma once

#include "Core/Date.h"
#include "FerrowickWidgets/Provider.h"
#include "FerrowickWidgets/WidgetWindow.h"
#include "Platform/desktop/WidgetKit.h"

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Shows the widgets on the desktop and keeps them current: every timeline
// is rebuilt when the shared folder changes, when the application sends the
// reload signal, and when the last timeline's reload policy comes due.
class WidgetHost : public QObject {
    Q_OBJECT
public:
    struct Placement {
        QString kind;
        Platform::WidgetKit::WidgetFamily family;
    };
    // The small and the medium memory widget, then the servers widget.
    static QList<Placement> defaultPlacements();

    // Top-left corners for windows of `sizes`: a column along the right edge
    // of `available`, from the top.
    static QList<QPoint> arrange(const QRect &available, const QList<QSize> &sizes);

    static constexpr int minimumReloadDelayMs = 1000;

    // `container` is the shared folder to watch (nothing: no folder to
    // watch); `bus` carries the reload signal.
    WidgetHost(Provider provider, const std::optional<QString> &container, const QDBusConnection &bus,
               std::function<Core::Date()> now = &Core::Date::now, QList<Placement> placements = defaultPlacements(),
               QObject *parent = nullptr);
    ~WidgetHost() override;

    const std::vector<std::unique_ptr<WidgetWindow>> &windows() const { return windows_; }
    // When the timelines will be rebuilt unasked; nothing when never.
    std::optional<Core::Date> nextReload() const { return nextReload_; }
    bool listensForReloads() const { return listener_.isListening(); }

    // Places the windows within `available` and shows them.
    void show(const QRect &available);

public slots:
    // Asks the provider for every widget's timeline and shows its entry.
    void reloadAllTimelines();

signals:
    void linkActivated(const QString &url);
    // A window shows a different snapshot (or none) than before.
    void contentChanged(WidgetWindow *window);
    void timelinesReloaded();

private:
    Provider provider_;
    std::function<Core::Date()> now_;
    std::vector<std::unique_ptr<WidgetWindow>> windows_;
    Platform::WidgetKit::ReloadListener listener_;
    std::unique_ptr<Platform::WidgetKit::ContainerWatcher> watcher_;
    QTimer reloadTimer_;
    std::optional<Core::Date> nextReload_;
};

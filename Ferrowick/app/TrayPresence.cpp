#include "Ferrowick/app/TrayPresence.h"

#include "Platform/desktop/X11SystemTray.h"

#include <QDBusServiceWatcher>
#include <QSystemTrayIcon>

namespace {
const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");
} // namespace

TrayPresence::TrayPresence(const QDBusConnection &bus, QObject *parent) : QObject(parent)
{
    // A StatusNotifier watcher that starts or stops, and the hosts (the
    // panels that show the items) it tells of.
    auto *watcher = new QDBusServiceWatcher(watcherService, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &TrayPresence::recheckLater);
    // Matched by path and interface, not by the watcher's name: naming it
    // would make Qt ask the bus for its owner with a blocking call, which
    // libdbus answers by aborting when the bus has just gone.
    QDBusConnection connection = bus;
    for (const char *name : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
        connection.connect(QString(), watcherPath, watcherService, QString::fromLatin1(name), this,
                           SLOT(recheckLater()));
    // An XEmbed tray manager that starts or goes away.
    Platform::X11SystemTray::watch(this, [this] { recheckLater(); });
    available_ = QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayPresence::recheckLater()
{
    if (recheckPending_)
        return;
    recheckPending_ = true;
    QMetaObject::invokeMethod(this, &TrayPresence::recheck, Qt::QueuedConnection);
}

void TrayPresence::recheck()
{
    recheckPending_ = false;
    const bool now = QSystemTrayIcon::isSystemTrayAvailable();
    if (now == available_)
        return;
    available_ = now;
    emit availableChanged(now);
}

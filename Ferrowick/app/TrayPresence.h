#pragma once

#include <QDBusConnection>
#include <QObject>

// Whether the desktop shows the application's tray icon, followed while the
// application runs: a tray (XEmbed on X11, a StatusNotifier host on the
// session bus) may start or stop at any time, as when a panel is restarted
// or a shell extension is turned on. The answer is the one Qt's tray icon
// itself goes by.
class TrayPresence : public QObject {
    Q_OBJECT
public:
    explicit TrayPresence(const QDBusConnection &bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);

    bool available() const { return available_; }

signals:
    void availableChanged(bool available);

private slots:
    // Asked once the event that told of the change has been handled, so Qt
    // has seen it too.
    void recheckLater();

private:
    void recheck();

    bool available_ = false;
    bool recheckPending_ = false;
};

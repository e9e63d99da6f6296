#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QVariantMap>

namespace Platform {

// The moments after which time away must not count as idle time: the
// computer waking from sleep (login1's PrepareForSleep(false) on the system
// bus), the screen saver ending (ActiveChanged(false) of the desktop's screen
// saver on the session bus) and this login session becoming the active one
// again (its login1 "Active" property turning true). Where a bus or a
// service is missing, nothing is emitted for it.
class SessionEvents : public QObject {
    Q_OBJECT
public:
    static inline const QString login1Service = QStringLiteral("org.freedesktop.login1");
    static inline const QString screenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");

    // `sessionPath`: the object path of this login session; empty: the one
    // XDG_SESSION_ID names.
    SessionEvents(QDBusConnection system, QDBusConnection session, QString sessionPath = {}, QObject *parent = nullptr);

    // The object path login1 gives a session id.
    static QString sessionObjectPath(const QString &sessionId);

signals:
    void woke();

private slots:
    void prepareForSleep(bool starting);
    void screenSaverActiveChanged(bool active);
    void sessionPropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated);

private:
    bool sessionActive_ = true;
};

} // namespace Platform

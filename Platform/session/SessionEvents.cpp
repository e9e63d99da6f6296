/*
 * Turns three D-Bus signals into one woke() signal. The constructor subscribes on the system bus
 * for sleep and session changes and on the session bus for the screen saver; each slot then lets
 * through only the edge that ends an absence. Only the session slot keeps state, the last known
 * Active value.
 */
#include "Platform/session/SessionEvents.h"

namespace Platform {

SessionEvents::SessionEvents(QDBusConnection system, QDBusConnection session, QString sessionPath, QObject *parent)
    : QObject(parent)
{
    if (sessionPath.isEmpty()) {
        const QString id = qEnvironmentVariable("XDG_SESSION_ID");
        if (!id.isEmpty())
            sessionPath = sessionObjectPath(id);
    }
    if (system.isConnected()) {
        system.connect(login1Service, QStringLiteral("/org/freedesktop/login1"),
                       QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                       SLOT(prepareForSleep(bool)));
        // Without a session path there is no object to watch, so only the sleep signal is taken
        // from this bus.
        if (!sessionPath.isEmpty())
            system.connect(login1Service, sessionPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                           QStringLiteral("PropertiesChanged"), this,
                           SLOT(sessionPropertiesChanged(QString, QVariantMap, QStringList)));
    }
    // Desktops publish the screen saver at more than one path: any will do.
    if (session.isConnected())
        session.connect(screenSaverService, QString(), screenSaverService, QStringLiteral("ActiveChanged"), this,
                        SLOT(screenSaverActiveChanged(bool)));
}

QString SessionEvents::sessionObjectPath(const QString &sessionId)
{
    // login1 escapes every byte outside [A-Za-z0-9], and a leading digit, as
    // "_" and two lower-case hex digits.
    QString path = QStringLiteral("/org/freedesktop/login1/session/");
    const QByteArray bytes = sessionId.toUtf8();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        // The leading-digit test looks at the first byte only: id "3" ends up as "_33", while "c2"
        // stays "c2".
        if (alnum && !(i == 0 && c >= '0' && c <= '9'))
            path += QLatin1Char(c);
        else
            path += QStringLiteral("_%1").arg(uchar(c), 2, 16, QLatin1Char('0'));
    }
    return path;
}

void SessionEvents::prepareForSleep(bool starting)
{
    if (!starting)
        emit woke();
}

void SessionEvents::screenSaverActiveChanged(bool active)
{
    if (!active)
        emit woke();
}

void SessionEvents::sessionPropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &)
{
    if (interface != u"org.freedesktop.login1.Session")
        return;
    const auto it = changed.constFind(QStringLiteral("Active"));
    // A change that does not carry Active leaves the remembered value alone.
    if (it == changed.cend())
        return;
    const bool active = it->toBool();
    // Repeated true values emit nothing. The remembered value starts as true, so a first true is
    // silent too: a false has to come before it.
    const bool turnedActive = active && !sessionActive_;
    sessionActive_ = active;
    if (turnedActive)
        emit woke();
}

} // namespace Platform

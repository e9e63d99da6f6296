/*
 * Posts notifications over D-Bus and hands the user's answers back with the data of the request
 * that caused them. A request passes through add to send, or waits in queued_ while an earlier one
 * with its identifier is still unanswered by the server. The reply handler in send records the new
 * id in issued_ and idByRequest_, then sends what waits. The two slots look ids up in issued_, and
 * forget keeps both maps in step. Categories are read at sending time, so they must be set before
 * add.
 */
#include "Platform/desktop/Notifications.h"

#include "Platform/desktop/AppIdentity.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>

namespace Platform {

Notifications::Notifications(const QDBusConnection &bus, QObject *parent) : QObject(parent), bus_(bus)
{
    // Without a connection the object stays usable but inert: isAuthorized gives false, and add
    // and requestAuthorization return without effect.
    if (!bus_.isConnected())
        return;
    // No sender in the match rule: every answer is checked against the server
    // that issued the notification, so a peer forging the signal is ignored.
    bus_.connect(QString(), objectPath, interfaceName, QStringLiteral("ActionInvoked"), this,
                 SLOT(onActionInvoked(uint, QString, QDBusMessage)));
    bus_.connect(QString(), objectPath, interfaceName, QStringLiteral("NotificationClosed"), this,
                 SLOT(onNotificationClosed(uint, uint, QDBusMessage)));
}

Notifications &Notifications::shared()
{
    static Notifications *instance = new Notifications(QDBusConnection::sessionBus());
    return *instance;
}

bool Notifications::isAuthorized() const
{
    if (!bus_.isConnected() || !bus_.interface())
        return false;
    // Waits for the bus to answer; a failed call counts as no server.
    const QDBusReply<bool> reply = bus_.interface()->isServiceRegistered(serviceName);
    return reply.isValid() && reply.value();
}

void Notifications::requestAuthorization()
{
    if (!bus_.isConnected() || !bus_.interface())
        return;
    bus_.interface()->asyncCall(QStringLiteral("StartServiceByName"), serviceName, 0u);
}

void Notifications::setCategories(const QList<Category> &categories) { categories_ = categories; }

QStringList Notifications::actionList(const QString &categoryIdentifier) const
{
    // An unknown category still gets this pair. A category with the one action "open", titled
    // "Open", gives default, "", open, Open.
    QStringList list{defaultActionKey, QString()};
    for (const Category &c : categories_) {
        if (c.identifier != categoryIdentifier)
            continue;
        for (const Action &a : c.actions)
            list << a.identifier << a.title;
        break;
    }
    return list;
}

void Notifications::add(const Request &request)
{
    if (!bus_.isConnected())
        return;
    // Until the server has told us the id of the notification being posted
    // for this identifier, a newer one waits, so it can replace it.
    if (inFlight_.contains(request.identifier)) {
        // A later request overwrites the waiting one: with A in flight, adding B and then C sends
        // only C, and B is never posted.
        queued_.insert(request.identifier, request);
        return;
    }
    send(request);
}

void Notifications::send(const Request &request)
{
    inFlight_.insert(request.identifier);
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), AppIdentity::appId());
    if (request.sound)
        hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    QDBusMessage call =
        QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, QStringLiteral("Notify"));
    // Id 0 asks for a new notification, an earlier id for its replacement. The uint and int casts
    // fix the D-Bus argument types, and -1 leaves the display time to the server.
    call << QStringLiteral("Ferrowick") << uint(idByRequest_.value(request.identifier, 0)) << AppIdentity::appId()
         << request.title << request.body << actionList(request.categoryIdentifier) << hints << int(-1);
    auto *watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, request] {
        watcher->deleteLater();
        // Cleared on an error reply too, else later requests with this identifier would wait for
        // good.
        inFlight_.remove(request.identifier);
        const QDBusMessage reply = watcher->reply();
        if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1) {
            const quint32 id = reply.arguments().constFirst().toUInt();
            // A server may answer a replacement with a new id: if 7 becomes 9, the entry of 7 goes
            // and late answers to it are ignored.
            if (const auto old = idByRequest_.constFind(request.identifier); old != idByRequest_.cend() && *old != id)
                forget(*old);
            if (issued_.contains(id)) // the server reused an id of another request
                forget(id);
            issued_.insert(id, Issued{request.identifier, reply.service(), request.userInfo});
            idByRequest_.insert(request.identifier, id);
            emit posted(request.identifier, id);
        }
        if (const auto next = queued_.constFind(request.identifier); next != queued_.cend()) {
            // Copied first, because erasing destroys the stored request.
            const Request queued = *next;
            queued_.erase(next);
            send(queued);
        }
    });
}

void Notifications::forget(quint32 id)
{
    const auto it = issued_.constFind(id);
    if (it == issued_.cend())
        return;
    const auto byRequest = idByRequest_.constFind(it->requestIdentifier);
    if (byRequest != idByRequest_.cend() && *byRequest == id)
        idByRequest_.erase(byRequest);
    issued_.erase(it);
}

void Notifications::onActionInvoked(uint id, const QString &actionKey, const QDBusMessage &message)
{
    const auto it = issued_.constFind(id);
    if (it == issued_.cend() || message.service() != it->server)
        return;
    emit responseReceived(actionKey, it->userInfo);
}

void Notifications::onNotificationClosed(uint id, uint reason, const QDBusMessage &message)
{
    Q_UNUSED(reason);
    const auto it = issued_.constFind(id);
    if (it == issued_.cend() || message.service() != it->server)
        return;
    forget(id);
}

} // namespace Platform

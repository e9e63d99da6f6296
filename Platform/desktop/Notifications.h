#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantMap>

class QDBusMessage;

namespace Platform {

// User notifications through the desktop's notification server
// (org.freedesktop.Notifications). Categories become the action buttons of
// each notification; a request identifier replaces the notification posted
// earlier under the same identifier; the user-info stays here, keyed by the
// id the server gave, and comes back with the user's answer.
class Notifications : public QObject {
    Q_OBJECT
public:
    struct Action {
        QString identifier;
        QString title;
        bool destructive = false;
        bool foreground = false;
        friend bool operator==(const Action &, const Action &) = default;
    };
    struct Category {
        QString identifier;
        QList<Action> actions;
        friend bool operator==(const Category &, const Category &) = default;
    };
    struct Request {
        QString identifier;
        QString title;
        QString body;
        QString categoryIdentifier;
        QVariantMap userInfo;
        bool sound = true;
    };

    static inline const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");
    static inline const QString interfaceName = QStringLiteral("org.freedesktop.Notifications");
    // The action key of a click on the notification itself.
    static inline const QString defaultActionKey = QStringLiteral("default");

    // Talks to the notification server on `bus` (tests pass a private bus).
    explicit Notifications(const QDBusConnection &bus, QObject *parent = nullptr);
    // The instance on the session bus.
    static Notifications &shared();

    // There is no permission to ask for: notifications can be shown when a
    // notification server owns its bus name.
    bool isAuthorized() const;
    // The nearest thing to asking permission: asks the bus to start a
    // notification server that can be started on demand. Returns at once;
    // `isAuthorized` tells the outcome later.
    void requestAuthorization();

    // Replaces the whole set of categories.
    void setCategories(const QList<Category> &categories);
    const QList<Category> &categories() const { return categories_; }
    // The server's action list (key, title, key, title, ...) for a category:
    // the click on the notification itself, then the category's actions.
    QStringList actionList(const QString &categoryIdentifier) const;

    // Posts the request at once; one with the identifier of an earlier
    // notification replaces it. Returns at once; `posted` follows.
    void add(const Request &request);

signals:
    void posted(const QString &requestIdentifier, quint32 id);
    // The user clicked the notification or one of its actions.
    void responseReceived(const QString &actionIdentifier, const QVariantMap &userInfo);

private slots:
    void onActionInvoked(uint id, const QString &actionKey, const QDBusMessage &message);
    void onNotificationClosed(uint id, uint reason, const QDBusMessage &message);

private:
    struct Issued {
        QString requestIdentifier;
        QString server; // unique bus name of the server that issued the id
        QVariantMap userInfo;
    };
    void send(const Request &request);
    void forget(quint32 id);

    QDBusConnection bus_;
    QList<Category> categories_;
    QHash<quint32, Issued> issued_;
    QHash<QString, quint32> idByRequest_;
    QSet<QString> inFlight_;
    QHash<QString, Request> queued_;
};

} // namespace Platform

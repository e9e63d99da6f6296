#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

namespace Platform {

// One running Ferrowick per session. The first instance owns the
// application's bus name and serves org.freedesktop.Application; a later
// launch hands its links to it and ends.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    SingleInstance(const QDBusConnection &bus, const QString &serviceName, const QString &objectPath,
                   QObject *parent = nullptr);
    ~SingleInstance() override;

    // Serves the interface and takes the name; false when another process
    // already owns it or there is no bus.
    bool becomePrimary();
    bool isPrimary() const { return primary_; }

    // Asks the running instance to open `urls` (to activate, with none).
    // Waits for its answer, at most `timeoutMs`; true when it accepted.
    static bool forward(const QDBusConnection &bus, const QString &serviceName, const QString &objectPath,
                        const QStringList &urls, int timeoutMs = 10000);

signals:
    // The session bus went away: the desktop session has ended.
    void busGone();
    void activateRequested();
    void openRequested(const QStringList &urls);
    void actionRequested(const QString &name);

private slots:
    void onBusDisconnected();

private:
    QDBusConnection bus_;
    QString serviceName_;
    QString objectPath_;
    bool primary_ = false;
};

// org.freedesktop.Application on the primary instance's object.
class ApplicationAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    explicit ApplicationAdaptor(SingleInstance *owner);

public slots:
    void Activate(const QVariantMap &platformData);
    void Open(const QStringList &uris, const QVariantMap &platformData);
    void ActivateAction(const QString &actionName, const QVariantList &parameter, const QVariantMap &platformData);

private:
    SingleInstance *owner_;
};

} // namespace Platform

#include "Platform/session/SingleInstance.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QEventLoop>
#include <QTimer>

namespace Platform {

namespace {
const QString kInterface = QStringLiteral("org.freedesktop.Application");
}

SingleInstance::SingleInstance(const QDBusConnection &bus, const QString &serviceName, const QString &objectPath,
                               QObject *parent)
    : QObject(parent), bus_(bus), serviceName_(serviceName), objectPath_(objectPath)
{
    new ApplicationAdaptor(this);
    // libdbus reports a lost connection as a local signal of its own.
    if (bus_.isConnected())
        bus_.connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"),
                     QStringLiteral("org.freedesktop.DBus.Local"), QStringLiteral("Disconnected"), this,
                     SLOT(onBusDisconnected()));
}

void SingleInstance::onBusDisconnected() { emit busGone(); }

SingleInstance::~SingleInstance()
{
    // A call on a bus that has gone is a blocking call libdbus refuses by
    // aborting: nothing is left to release there anyway.
    if (!primary_ || !bus_.isConnected())
        return;
    bus_.unregisterService(serviceName_);
    bus_.unregisterObject(objectPath_);
}

bool SingleInstance::becomePrimary()
{
    if (primary_)
        return true;
    if (!bus_.isConnected())
        return false;
    // The object first, so a call that arrives with the name finds it.
    if (!bus_.registerObject(objectPath_, this, QDBusConnection::ExportAdaptors))
        return false;
    if (!bus_.registerService(serviceName_)) {
        bus_.unregisterObject(objectPath_);
        return false;
    }
    primary_ = true;
    return true;
}

bool SingleInstance::forward(const QDBusConnection &bus, const QString &serviceName, const QString &objectPath,
                             const QStringList &urls, int timeoutMs)
{
    if (!bus.isConnected())
        return false;
    QDBusMessage call =
        urls.isEmpty() ? QDBusMessage::createMethodCall(serviceName, objectPath, kInterface, QStringLiteral("Activate"))
                       : QDBusMessage::createMethodCall(serviceName, objectPath, kInterface, QStringLiteral("Open"));
    if (!urls.isEmpty())
        call << urls;
    call << QVariantMap();
    // A local loop rather than a blocking call: the answer may have to come
    // from this very thread (the running instance in the same process, in tests).
    QDBusPendingCallWatcher watcher(bus.asyncCall(call, timeoutMs));
    if (!watcher.isFinished()) {
        QEventLoop loop;
        QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(timeoutMs + 500, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return watcher.isFinished() && !watcher.isError();
}

ApplicationAdaptor::ApplicationAdaptor(SingleInstance *owner) : QDBusAbstractAdaptor(owner), owner_(owner) {}

void ApplicationAdaptor::Activate(const QVariantMap &platformData)
{
    Q_UNUSED(platformData);
    emit owner_->activateRequested();
}

void ApplicationAdaptor::Open(const QStringList &uris, const QVariantMap &platformData)
{
    Q_UNUSED(platformData);
    emit owner_->openRequested(uris);
}

void ApplicationAdaptor::ActivateAction(const QString &actionName, const QVariantList &parameter,
                                        const QVariantMap &platformData)
{
    Q_UNUSED(parameter);
    Q_UNUSED(platformData);
    emit owner_->actionRequested(actionName);
}

} // namespace Platform

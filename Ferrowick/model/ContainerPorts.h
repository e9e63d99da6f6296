#pragma once

#include "Core/Container.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

// The containers behind the ports of this computer: the answer the server
// rows ask for to name a port's container and to stop it through its engine
// rather than end the engine's proxy. The docker feature answers it.
class ContainerPorts : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Each published host port with the name of its container.
    virtual QHash<quint16, QString> hostPortMap() const = 0;
    // The containers as last listed.
    virtual const QList<Core::Container> &containers() const = 0;
    // Asks the engine to stop the container.
    virtual void stopContainer(const Core::Container &container) = 0;

signals:
    void containersChanged();
};

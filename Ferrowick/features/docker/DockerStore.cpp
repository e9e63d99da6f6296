#include "Ferrowick/features/docker/DockerStore.h"

DockerStore::DockerStore(QObject *parent) : QObject(parent) {}

void DockerStore::start()
{
    if (started_)
        return;
    started_ = true;
}

QHash<quint16, QString> DockerStore::hostPortMap() const
{
    QHash<quint16, QString> map;
    for (const Core::Container &c : containers_) {
        if (c.state != u"running")
            continue;
        for (quint16 port : c.hostPorts)
            map.insert(port, c.name);
    }
    return map;
}

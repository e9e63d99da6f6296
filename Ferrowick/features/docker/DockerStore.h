#pragma once

#include "Core/Container.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <optional>

// Docker containers and Homebrew services.
class DockerStore : public QObject {
    Q_OBJECT
public:
    explicit DockerStore(QObject *parent = nullptr);

    // Starts the refresh loop once.
    void start();
    bool isStarted() const { return started_; }

    bool installed() const { return installed_; }
    std::optional<bool> available() const { return available_; }
    const QList<Core::Container> &containers() const { return containers_; }
    // Host port -> name of the running container publishing it; a later
    // container wins a shared port.
    QHash<quint16, QString> hostPortMap() const;

signals:
    void containersChanged();

private:
    bool started_ = false;
    bool installed_ = false;
    std::optional<bool> available_;
    QList<Core::Container> containers_;
};

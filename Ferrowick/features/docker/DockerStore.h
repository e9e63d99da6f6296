#pragma once

#include "Core/BrewService.h"
#include "Core/Container.h"
#include "Core/Date.h"
#include "Ferrowick/features/docker/DockerClient.h"
#include "Ferrowick/features/docker/DockerEngineStarter.h"

#include "Ferrowick/model/ContainerPorts.h"
#include <QCoroTask>
#include <QHash>
#include <QList>

#include <QObject>
#include <QSet>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Docker containers and Homebrew services: the state behind the Docker page
// and the application's one source of container facts. A refresh loop keeps
// the lists current (every 5 s while the page is shown, with CPU and memory
// figures and Homebrew's list; every 30 s otherwise, with neither); actions
// mark their key busy while they run and leave a failure's text in `error`.
// GUI thread only; every write notifies only when the value changed.
class DockerStore : public ContainerPorts {
    Q_OBJECT
public:
    using Sleeper = std::function<QCoro::Task<>(std::chrono::milliseconds)>;
    using Clock = std::function<Core::Date()>;

    // What the store runs against. Tests hand in stand-in tools, a sleeper
    // they release by hand and a clock they set.
    struct Environment {
        DockerClient::Environment client;
        DockerEngineStarter::Environment starter;
        Sleeper sleep; // a timer that ends with the store when empty
        Clock clock;   // Core::Date::now when empty

        static Environment system();
    };

    static constexpr std::chrono::milliseconds visibleInterval{5000};
    static constexpr std::chrono::milliseconds hiddenInterval{30000};
    // How long a started engine gets before the store looks again.
    static constexpr std::chrono::milliseconds engineStartWait{8000};
    // Homebrew's list is asked for at most this often (seconds), unless forced.
    static constexpr double brewInterval = 60;
    static constexpr int logTail = 300;
    static inline const QString brewKeyPrefix = QStringLiteral("brew:");

    explicit DockerStore(QObject *parent = nullptr);
    explicit DockerStore(Environment environment, QObject *parent = nullptr);
    ~DockerStore() override;

    // Starts the refresh loop once; later calls do nothing.
    void start();
    bool isStarted() const { return loop_.has_value(); }

    // Renews availability, the container list and, when due, Homebrew's list.
    QCoro::Task<> refresh(bool force);
    // The actions return at once (the task runs on); callers may await them.
    // "start" on a paused container is sent as "unpause".
    QCoro::Task<> act(QString verb, Core::Container container);
    QCoro::Task<> compose(QString verb, QString project);
    QCoro::Task<> toggleBrew(Core::BrewService service);
    // The container's last 300 log lines into `logs`; lines that arrive after
    // another container's were asked for are dropped.
    QCoro::Task<> loadLogs(Core::Container container);
    // Starts the engine's user service, then looks again after a while; for
    // an engine only the administrator starts, leaves how in `notice`.
    QCoro::Task<> startDockerApp();

    // Host port -> name of the running container publishing it; a later
    // container wins a shared port.
    QHash<quint16, QString> hostPortMap() const override;

    std::optional<bool> available() const { return available_; }
    bool installed() const { return installed_; }
    const QList<Core::Container> &containers() const override { return containers_; }
    void stopContainer(const Core::Container &container) override;
    const QList<Core::BrewService> &brew() const { return brew_; }
    const QSet<QString> &busy() const { return busy_; }
    const std::optional<QString> &error() const { return error_; }
    void setError(const std::optional<QString> &error);
    // Information for the user that is no failure, such as which command
    // starts an engine we may not start ourselves.
    const std::optional<QString> &notice() const { return notice_; }
    void setNotice(const std::optional<QString> &notice);
    const std::optional<QString> &selectedID() const { return selectedID_; }
    void setSelectedID(const std::optional<QString> &id);
    const QStringList &logs() const { return logs_; }
    bool visible() const { return visible_; }
    void setVisible(bool visible);
    // The engine's words when it refused this user at the last check.
    const std::optional<QString> &refusal() const { return refusal_; }
    Core::Date lastBrew() const { return lastBrew_; }
    const std::optional<QString> &logsID() const { return logsID_; }

    DockerClient &client() const { return *client_; }

signals:
    void availableChanged();
    void installedChanged();
    void brewChanged();
    void busyChanged();
    void errorChanged();
    void noticeChanged();
    void selectedIDChanged();
    void logsChanged();
    void visibleChanged();
    void refusalChanged();

private:
    QCoro::Task<> loop();
    QCoro::Task<> sleep(std::chrono::milliseconds duration) const;
    Core::Date now() const;

    void setAvailable(std::optional<bool> value);
    void setInstalled(bool value);
    void setContainers(const QList<Core::Container> &value);
    void setBrew(const QList<Core::BrewService> &value);
    void setLogs(const QStringList &value);
    void setRefusal(const std::optional<QString> &value);
    void addBusy(const QString &key);
    void removeBusy(const QString &key);

    std::unique_ptr<DockerClient> client_;
    DockerEngineStarter starter_;
    Sleeper sleep_;
    Clock clock_;

    std::optional<bool> available_;
    bool installed_ = false;
    QList<Core::Container> containers_;
    QList<Core::BrewService> brew_;
    QSet<QString> busy_;
    std::optional<QString> error_;
    std::optional<QString> notice_;
    std::optional<QString> selectedID_;
    QStringList logs_;
    bool visible_ = false;
    std::optional<QString> refusal_;
    std::optional<QCoro::Task<>> loop_;
    Core::Date lastBrew_{-1e300}; // the distant past
    std::optional<QString> logsID_;
};

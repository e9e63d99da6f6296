#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

// Brings the docker engine up the way a Linux desktop runs it for its user:
// the user service of Docker Desktop ("docker-desktop") or of rootless docker
// ("docker"), through the user's own service manager. An engine that runs as
// a system service needs the administrator; for that, and when there is no
// such service, it says which command starts the engine. It never asks for
// privileges itself.
class DockerEngineStarter {
public:
    struct Environment {
        QStringList systemctlCandidates; // the service manager's control tool, tried in order
        double queryTimeout = 10;
        double startTimeout = 60;

        static Environment system();
    };

    // Nothing when a user service was asked to start, else the text to show.
    struct Outcome {
        std::optional<QString> unit; // the unit asked to start
        std::optional<QString> error;
    };

    // The user units tried, in order.
    static const QStringList &userUnits();
    static inline const QString systemServiceText = QStringLiteral(
        "Docker runs as a system service here. Start it in a terminal with `sudo systemctl start docker`.");
    static inline const QString notFoundText =
        QStringLiteral("Couldn't find Docker Desktop or rootless Docker among your services. If you use Colima, "
                       "run `colima start` in a terminal.");

    DockerEngineStarter();
    explicit DockerEngineStarter(Environment environment);

    QCoro::Task<Outcome> start() const;

private:
    Environment env_;
};

#pragma once

#include "Core/BrewService.h"
#include "Core/Container.h"
#include "Core/Date.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// The one part of the application that talks to docker: it finds the docker
// tool, tells whether an engine answers, lists containers (with live CPU and
// memory figures on request), runs container and compose actions and fetches
// log lines, always by running the tool with a hard time-out; it never opens
// an engine socket, it only tests that one exists. It also carries the two
// Homebrew service operations, which use none of its state.
//
// An actor: the cached availability and the tool's path live behind a strand
// and are touched only there; callers on the GUI thread `co_await` each
// operation. The tool runs on Shell's pool, so the actor takes other calls
// while a command runs, and output is parsed on the strand, never on the GUI
// thread.
class DockerClient {
public:
    // Hard limits of each command, in seconds.
    struct Timeouts {
        double availability = 10;
        double list = 20;
        double stats = 20;
        double action = 60;
        double logs = 20;
        double brew = 60;
    };

    // Where the tools are looked for. Tests point it at stand-ins.
    struct Environment {
        QStringList dockerCandidates;  // tried first, in order
        QStringList searchDirectories; // then "docker" in each of these
        QStringList dockerSockets;     // engine sockets, tested for existence
        QStringList brewCandidates;
        QStringList brewSearchDirectories;
        std::function<Core::Date()> clock; // Core::Date::now when empty
        Timeouts timeouts;

        // This desktop's own locations.
        static Environment system();
    };

    // An availability answer is reused for this long.
    static constexpr double availabilityLifetime = 30;
    // Log lines longer than this are split into pieces of this many characters.
    static constexpr qsizetype maxLogLineLength = 64 * 1024;

    DockerClient();
    explicit DockerClient(Environment environment);
    ~DockerClient();
    DockerClient(const DockerClient &) = delete;
    DockerClient &operator=(const DockerClient &) = delete;

    // Whether an engine answers; answers are cached for 30 s.
    QCoro::Task<bool> available();
    // The engine's own words when the last availability check found it
    // refusing this user ("permission denied …"); nothing otherwise.
    QCoro::Task<std::optional<QString>> refusal();
    // Forgets the cached answer so the next check asks the engine again.
    QCoro::Task<> invalidate();
    // The docker tool's path, once found.
    QCoro::Task<std::optional<QString>> binary();

    // Every container, grouped by compose project and then by name.
    QCoro::Task<QList<Core::Container>> containers(bool withStats);
    // Nothing on success, else the failure text (possibly empty).
    QCoro::Task<std::optional<QString>> action(QString verb, QString id);
    QCoro::Task<std::optional<QString>> compose(QString verb, QString project);
    // The last `tail` lines of both output streams, merged by timestamp.
    QCoro::Task<QStringList> logs(QString id, int tail);

    // Homebrew's services in the order it prints them; empty when brew is
    // missing or its answer does not decode.
    QCoro::Task<QList<Core::BrewService>> brewServices();
    // Starts (or stops) a service by name: nothing on success, else the text.
    QCoro::Task<std::optional<QString>> brewAction(QString name, bool start);

    const Environment &environment() const;

    // The tool's path among the candidates and search folders.
    static std::optional<QString> findDockerBinary(const Environment &environment);
    static bool dockerSocketExists(const Environment &environment);
    static std::optional<QString> findBrew(const Environment &environment);

    // The pure steps, on recorded output.
    static QList<Core::Container> parseContainers(const QString &listOutput);
    // Fills CPU and memory figures from the statistics output by exact id.
    static void applyStats(QList<Core::Container> &containers, const QString &statsOutput);
    // Stable, by compose project ("~" for none) and then name, by code point.
    static void sortContainers(QList<Core::Container> &containers);
    // Both streams' lines, ordered by their first 19 characters (the
    // timestamp to the second); ties keep standard output first.
    static QStringList mergeLogs(const QString &out, const QString &err);
    // The health the status text carries ("Up 2 hours (unhealthy)").
    static std::optional<QString> healthFromStatus(const QString &status);
    // The engine's refusal in the standard error of a failed check.
    static std::optional<QString> refusalText(const QString &stderrText);

    static inline const QString missingTool = QStringLiteral("Docker CLI not found");
    static inline const QString missingBrew = QStringLiteral("Homebrew not found");

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

#pragma once

#include "FakeTools.h"

#include <QCoroTask>

inline const QString kDocker = QStringLiteral("docker");
inline const QString kBrew = QStringLiteral("brew");
inline const QString kSystemctl = QStringLiteral("systemctl");

// Spins an event loop until the task ends; a task held in the ManualSleeper must be released
// first.
inline void awaitTask(QCoro::Task<> task) { QCoro::waitFor(std::move(task)); }

// A store over the stand-ins: an engine with the recorded containers,
// Homebrew with its services, a hand-released sleeper and a hand-set clock.
struct StoreFixture {
    FakeTools tools;
    ManualClock clock;
    ManualSleeper sleeper;
    // Declared last so that it is destroyed first, while the tools and sleeper it uses still
    // exist.
    std::unique_ptr<DockerStore> store;

    StoreFixture()
    {
        tools.engineUp();
        tools.recorded("version", "version");
        tools.recorded("ps", "ps");
        tools.recorded("stats", "stats");
        tools.recorded("logs", "logs");
        tools.reply(kBrew, "services-info", FakeTools::read(FERROWICK_FIXTURES "/docker/brew/services.json"));
        DockerStore::Environment env;
        env.client = tools.clientEnvironment(clock.function());
        env.starter = tools.starterEnvironment();
        env.sleep = sleeper.sleeper();
        // The client and the store share one clock, so advance() ages both their caches.
        env.clock = clock.function();
        store = std::make_unique<DockerStore>(env);
    }
    qsizetype runs(const QString &tool, const QString &first) const { return tools.callsOf(tool, first).size(); }
    Core::Container container(const QString &name) const
    {
        for (const auto &c : store->containers())
            if (c.name == name)
                return c;
        ADD_FAILURE() << "no container " << name.toStdString();
        return {};
    }
};

#include "Ferrowick/features/docker/DockerStore.h"

#include "StoreFixture.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// A store over stand-in tools with no docker tool yet, its loop on the
// hand-released sleeper.
struct BareFixture {
    FakeTools tools;
    ManualClock clock;
    ManualSleeper sleeper;
    std::unique_ptr<DockerStore> store;

    BareFixture()
    {
        tools.removeTool(kDocker);
        tools.engineUp(false);
        tools.recorded("version", "version");
        tools.recorded("ps", "ps");
        DockerStore::Environment env;
        env.client = tools.clientEnvironment(clock.function());
        env.starter = tools.starterEnvironment();
        env.sleep = sleeper.sleeper();
        env.clock = clock.function();
        store = std::make_unique<DockerStore>(env);
    }
    bool waitForSleeps(qsizetype count)
    {
        return QTest::qWaitFor([&] { return sleeper.requests.size() == count; }, 10000);
    }
};

} // namespace

TEST(DockerStoreAvailability, ADockerToolInstalledLaterIsFoundOnTheNextSlowRound)
{
    BareFixture f;
    f.store->start();
    ASSERT_TRUE(f.waitForSleeps(1));
    EXPECT_FALSE(f.store->installed());
    EXPECT_EQ(f.store->available(), false);

    // Installed, and its engine up, while the loop sleeps; the clock stays
    // inside the 30 s in which a "no" would otherwise be reused.
    f.tools.install(kDocker);
    f.tools.engineUp();
    f.clock.advance(1);
    f.sleeper.release();
    ASSERT_TRUE(f.waitForSleeps(2));
    EXPECT_EQ(f.sleeper.requests, (QList<std::chrono::milliseconds>{30s, 30s}));
    EXPECT_TRUE(f.store->installed());
    EXPECT_EQ(f.store->available(), true);
    EXPECT_EQ(f.store->containers().size(), 6);
}

TEST(DockerStoreAvailability, AnEngineOnlyTheAdministratorStartsIsExplainedNotFailed)
{
    struct Row {
        const char *name;
        bool vendorFile;       // docker.service where the distribution puts it
        bool masked;           // docker.service masked where the administrator overrides
        QByteArray systemLoad; // what the system's manager says of docker.service
        std::optional<QString> notice;
        std::optional<QString> error;
        int systemQueries;
        bool debian; // the system installs Debian's packages
    };
    const std::vector<Row> rows{
        {"the distribution's unit file", true, false, "", DockerEngineStarter::systemServiceText, std::nullopt, 0,
         false},
        {"known to the manager alone", false, false, "loaded\n", DockerEngineStarter::systemServiceText, std::nullopt,
         1, false},
        {"masked by the administrator", true, true, "masked\n", std::nullopt, DockerEngineStarter::notFoundText, 1,
         false},
        {"no engine at all", false, false, "not-found\n", std::nullopt, DockerEngineStarter::notFoundText, 1, false},
        // Debian's own engine is named, with how to install and start it.
        {"no engine at all, on Debian", false, false, "not-found\n", std::nullopt,
         DockerEngineStarter::debianNotFoundText, 1, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        FakeTools tools;
        QTemporaryDir units;
        const QString etc = units.path() + "/etc", lib = units.path() + "/lib";
        QDir().mkpath(etc);
        QDir().mkpath(lib);
        if (row.vendorFile) {
            QFile unit(lib + "/docker.service");
            ASSERT_TRUE(unit.open(QIODevice::WriteOnly));
        }
        if (row.masked) {
            ASSERT_TRUE(QFile::link("/dev/null", etc + "/docker.service"));
        }
        tools.reply(kSystemctl, "user-show-docker-desktop.service", "not-found\n");
        tools.reply(kSystemctl, "user-show-docker.service", "not-found\n");
        tools.reply(kSystemctl, "system-show-docker.service", row.systemLoad);
        ManualSleeper sleeper;
        DockerStore::Environment env;
        env.client = tools.clientEnvironment();
        env.starter = tools.starterEnvironment();
        env.starter.systemUnitDirectories = {etc, lib};
        env.starter.debianFamily = row.debian;
        env.sleep = sleeper.sleeper();
        DockerStore store(env);

        awaitTask(store.startDockerApp());
        EXPECT_EQ(store.notice(), row.notice);
        EXPECT_EQ(store.error(), row.error);
        // Nothing was started, so nothing is waited for.
        EXPECT_TRUE(sleeper.requests.isEmpty());
        const QList<QStringList> runs = tools.calls(kSystemctl);
        EXPECT_EQ(runs.size(), 2 + row.systemQueries);
        for (const QStringList &run : runs) {
            EXPECT_FALSE(run.contains("start"));
            EXPECT_FALSE(run.contains("sudo"));
        }
    }
}

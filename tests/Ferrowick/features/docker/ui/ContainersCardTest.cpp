#include "Ferrowick/features/docker/ui/ContainersCard.h"
#include "../StoreFixture.h"
#include "Ferrowick/features/docker/DockerStore.h"
#include "Ferrowick/features/docker/ui/DockerFeature.h"
#include "SharedModel.h"
#include "SharedWindow.h"
#include "common/Table.h"

#include <QAbstractButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {
Core::Container container(const QString &name, const QString &state)
{
    Core::Container c;
    c.id = name;
    c.name = name;
    c.state = state;
    return c;
}
} // namespace

TEST(ContainersCard, TextForEachDockerState)
{
    struct Row {
        const char *name;
        bool installed;
        std::optional<bool> available;
        QList<Core::Container> containers;
        QString text;
    };
    // Not installed is decided before availability, and an engine that is down hides the
    // containers still passed in. An unknown engine gives the plain counts. The state must match
    // "running" exactly: of a, b, c and d just a does, as "Running" differs in case, which gives 1
    // and 3.
    TestTable::forEach<Row>(
        {
            {"no docker", false, false, {}, "Docker isn't installed."},
            {"not installed wins", false, std::nullopt, {}, "Docker isn't installed."},
            {"engine down", true, false, {container("db", "running")}, "Docker isn't running."},
            {"first probe not finished", true, std::nullopt, {}, "0 running \u00B7 0 stopped"},
            {"paused and exited count as stopped",
             true,
             true,
             {container("a", "running"), container("b", "paused"), container("c", "exited"), container("d", "Running")},
             "1 running \u00B7 3 stopped"},
        },
        [](const Row &r) {
            EXPECT_EQ(ContainersCard::containersText(r.installed, r.available, r.containers), r.text);
        });
}

TEST(ContainersCard, ShowsTheStoreAndOpensTheDockerPage)
{
    AppModel &model = freshSharedModel();
    // As the overview makes it.
    const std::unique_ptr<QWidget> made(dockerFeatureUi().cards.value(0).make(model, sharedWindowState()));
    auto &card = *qobject_cast<ContainersCard *>(made.get());
    // The line follows the store, whatever this machine has installed.
    const DockerStore &docker = model.get<DockerStore>();
    // The expected text is computed from the same store, because the result depends on the machine
    // running the test.
    EXPECT_EQ(card.line(), ContainersCard::containersText(docker.installed(), docker.available(), docker.containers()));
    card.showButton()->click();
    EXPECT_EQ(sharedWindowState().selection(), Section::docker);
}

namespace {
// A store over stand-in tools with no engine, its loop on a hand-released sleeper.
struct EngineDown {
    // Tools and sleeper come before the store, so they outlive it on destruction.
    FakeTools tools;
    ManualSleeper sleeper;
    std::unique_ptr<DockerStore> store;

    explicit EngineDown(bool installed)
    {
        if (!installed)
            tools.removeTool(kDocker);
        tools.engineUp(false);
        DockerStore::Environment env;
        env.client = tools.clientEnvironment();
        env.starter = tools.starterEnvironment();
        env.sleep = sleeper.sleeper();
        store = std::make_unique<DockerStore>(env);
    }
    bool waitForSleeps(qsizetype count)
    {
        // An exact count is enough: the loop is held in its sleep until release(), so it can't run
        // past the number.
        return QTest::qWaitFor([&] { return sleeper.requests.size() == count; }, 10000);
    }
};
} // namespace

TEST(ContainersCard, FollowsTheStoresLoopWithoutTheDockerPage)
{
    {
        SCOPED_TRACE("the engine found down on the first round");
        EngineDown f(true);
        ContainersCard card(*f.store, [] {});
        // Nothing has been probed yet, so the card shows counts rather than claiming that the
        // engine is down.
        EXPECT_EQ(card.line(), "0 running \u00B7 0 stopped");
        f.store->start();
        ASSERT_TRUE(f.waitForSleeps(1));
        EXPECT_FALSE(f.store->visible());
        EXPECT_EQ(card.line(), "Docker isn't running.");
    }
    {
        SCOPED_TRACE("a docker tool installed between two rounds");
        EngineDown f(false);
        ContainersCard card(*f.store, [] {});
        f.store->start();
        ASSERT_TRUE(f.waitForSleeps(1));
        EXPECT_EQ(card.line(), "Docker isn't installed.");
        // Writes the script back to the candidate path; the running loop has to look there again
        // instead of keeping its first answer.
        f.tools.install(kDocker);
        f.sleeper.release();
        ASSERT_TRUE(f.waitForSleeps(2));
        // The tool is now found but there is still no socket, so the text moves on by one step.
        EXPECT_EQ(card.line(), "Docker isn't running.");
    }
}

// The localhost store reads the other features only through the answers in
// model/: which processes belong to a running project, and which container
// publishes a port. Fakes of both drive every step that depends on them.

#include "Ferrowick/features/localhost/LocalhostStore.h"
#include "Ferrowick/model/AppModel.h"
#include "Ferrowick/model/ContainerPorts.h"
#include "Ferrowick/model/PassFeed.h"
#include "Ferrowick/model/ProjectProcesses.h"
#include "PassBuilders.h"
#include "TestModel.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

class FakeProjects : public ProjectProcesses {
public:
    QHash<QString, QSet<qint32>> trees;
    const QHash<QString, QSet<qint32>> &pidTrees() const override { return trees; }
};

class FakeContainers : public ContainerPorts {
public:
    QList<Core::Container> list;
    QStringList stopped;
    QHash<quint16, QString> hostPortMap() const override
    {
        QHash<quint16, QString> map;
        for (const Core::Container &c : list) {
            for (quint16 port : c.hostPorts)
                map.insert(port, c.name);
        }
        return map;
    }
    const QList<Core::Container> &containers() const override { return list; }
    void stopContainer(const Core::Container &container) override { stopped << container.name; }
};

Core::Container container(const char *name, const char *state, quint16 port)
{
    Core::Container c;
    c.id = QString::fromLatin1(name) + QStringLiteral("-id");
    c.name = QString::fromLatin1(name);
    c.state = QString::fromLatin1(state);
    c.hostPorts = {port};
    return c;
}

struct LocalhostAnswers : ::testing::Test {
    TestModel owner;
    FakeProjects projects;
    FakeContainers containers;
    LocalhostStore store;

    void SetUp() override
    {
        setLatestListeners(owner->passes(), {},
                           {Core::ListeningPort{3000, 41, true, false}, Core::ListeningPort{5432, 42, true, false}});
        store.follow(owner->passes(), owner->workspace(), projects, containers);
    }
};

} // namespace

TEST_F(LocalhostAnswers, RowsNameTheProjectAndContainerAndFollowTheirChanges)
{
    ASSERT_EQ(store.currentRows().size(), 2);
    EXPECT_EQ(store.currentRows()[0].projectID, std::nullopt);
    EXPECT_EQ(store.currentRows()[1].container, std::nullopt);

    QSignalSpy changed(&store, &ServerRows::rowsChanged);
    projects.trees = {{QStringLiteral("web"), {7, 41}}};
    emit projects.pidTreesChanged();
    containers.list = {container("db-1", "running", 5432)};
    emit containers.containersChanged();
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(store.currentRows()[0].projectID, "web");
    EXPECT_EQ(store.currentRows()[1].container, "db-1");
    // Rows of another snapshot are built with the same answers.
    EXPECT_EQ(store.rowsOf(owner->passes().latest()), store.currentRows());

    // Answers that change nothing shown leave the rows as they are.
    emit containers.containersChanged();
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(LocalhostAnswers, StoppingAContainersRowStopsTheContainerOnlyWhileItRuns)
{
    containers.list = {container("db-1", "running", 5432)};
    emit containers.containersChanged();
    const PortRow published = store.currentRows()[1];
    ASSERT_EQ(published.container, "db-1");
    store.stop(published);
    EXPECT_EQ(containers.stopped, QStringList{"db-1"});

    // Paused since the row was shown: not ours to stop through the engine, and
    // without the listener's start time no process is signalled either.
    containers.list = {container("db-1", "paused", 5432)};
    store.stop(published);
    EXPECT_EQ(containers.stopped, QStringList{"db-1"});
}

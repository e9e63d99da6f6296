// The rest of the application meets the docker store here: a published
// port's row is named after its container, and stopping that row stops the
// container through docker.

#include "Ferrowick/features/docker/DockerStore.h"
#include "Ferrowick/features/localhost/LocalhostStore.h"
#include "Ferrowick/model/AppModel.h"
#include "Ferrowick/model/ListeningPorts.h"
#include "Platform/session/UserDefaults.h"
#include "StoreFixture.h"
#include "TestModel.h"
#include "common/TempHome.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

PortRow row(quint16 port, qint32 pid)
{
    PortRow r;
    r.port = Core::ListeningPort{port, pid, false, false};
    return r;
}

} // namespace

TEST(ContainerServers, StoppingARowOfARunningContainerStopsTheContainer)
{
    TempHome home;
    Platform::UserDefaults::resetStandard(home.configHome() + "/Ferrowick/Ferrowick.conf");
    // The stand-ins where the application looks first: ~/.docker/bin and
    // Docker Desktop's socket.
    FakeTools tools(home.path() + "/.docker");
    tools.setSocket(home.path() + "/.docker/desktop/docker.sock");
    tools.engineUp();
    tools.recorded("version", "version");
    tools.recorded("ps", "ps");
    TestModel owner;
    AppModel &model = *owner;
    awaitTask(model.get<DockerStore>().refresh(false));
    ASSERT_EQ(model.get<DockerStore>().containers().size(), 6);

    const ListeningPorts listening{{row(5432, 900).port, row(3000, 901).port, row(6379, 902).port}, {}};
    const QList<PortRow> rows =
        model.get<LocalhostStore>().rows({}, {}, listening, {}, model.get<DockerStore>().hostPortMap());
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].container, "api-server-1");
    EXPECT_EQ(rows[1].container, "api-db-1");
    EXPECT_EQ(rows[2].container, std::nullopt); // the paused cache publishes nothing

    model.get<LocalhostStore>().stop(rows[1]);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tools.callsOf(kDocker, "stop").isEmpty(); }, 10000));
    EXPECT_EQ(tools.callsOf(kDocker, "stop").first(), (QStringList{"stop", "--", "3f2a1b9c8d7e"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.get<DockerStore>().busy().isEmpty(); }, 10000));

    // A row named after a container that is not running is left to process control,
    // which without a known start time signals nothing.
    PortRow stale = row(8080, 999999);
    stale.container = QStringLiteral("old-mongo");
    model.get<LocalhostStore>().stop(stale);
    EXPECT_EQ(tools.callsOf(kDocker, "stop").size(), 1);
}

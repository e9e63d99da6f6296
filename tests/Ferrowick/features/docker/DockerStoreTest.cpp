#include "Ferrowick/features/docker/DockerStore.h"

#include "StoreFixture.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(DockerStore, KnowsAtOnceWhetherAToolIsInstalled)
{
    StoreFixture f;
    // The tool is looked up without a refresh, but whether an engine answers stays unknown
    // (nullopt) until a first probe has ended.
    EXPECT_TRUE(f.store->installed());
    EXPECT_EQ(f.store->available(), std::nullopt);

    FakeTools none;
    // The environment names this one path as docker's candidate, so deleting the script hides
    // docker whatever the machine itself has installed.
    none.removeTool(kDocker);
    DockerStore::Environment env;
    env.client = none.clientEnvironment();
    env.starter = none.starterEnvironment();
    DockerStore bare(env);
    EXPECT_FALSE(bare.installed());
    awaitTask(bare.refresh(false));
    // A refresh without a tool settles the answer: unknown becomes false rather than staying
    // nullopt.
    EXPECT_EQ(bare.available(), false);
    EXPECT_TRUE(bare.containers().isEmpty());
    EXPECT_TRUE(none.calls(kDocker).isEmpty());
}

TEST(DockerStore, TheLoopStartsOnceAndSleepsByVisibility)
{
    StoreFixture f;
    f.store->start();
    f.store->start();
    // The loop asks to sleep after its round, so one recorded request means that the first refresh
    // is done and the checks below see a settled state.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.sleeper.requests.size() == 1; }, 10000));
    EXPECT_EQ(f.sleeper.requests.first(), 30s); // hidden page
    EXPECT_EQ(f.runs(kDocker, "ps"), 1);
    EXPECT_EQ(f.store->available(), true);
    EXPECT_EQ(f.store->containers().size(), 6);

    // Set while the loop is held in its first sleep, so the shorter wait shows in the sleep that
    // follows the released round.
    f.store->setVisible(true);
    f.sleeper.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.sleeper.requests.size() == 2; }, 10000));
    EXPECT_EQ(f.sleeper.requests.last(), 5s);
    EXPECT_EQ(f.runs(kDocker, "ps"), 2); // one loop, not two
}

TEST(DockerStore, AHiddenPageAsksForNoFiguresAndNoHomebrew)
{
    StoreFixture f;
    // The fixture doesn't make the page visible, and even a forced refresh doesn't override that.
    awaitTask(f.store->refresh(true));
    EXPECT_EQ(f.runs(kDocker, "stats"), 0);
    EXPECT_TRUE(f.tools.calls(kBrew).isEmpty());
    EXPECT_TRUE(f.store->brew().isEmpty());
    // container() adds a failure if the name is missing, so this also proves that the container is
    // listed, just without figures.
    EXPECT_EQ(f.container("api-db-1").cpuPercent, std::nullopt);

    f.store->setVisible(true);
    // Unforced, yet brew is asked: the hidden refresh above didn't count as an earlier ask.
    awaitTask(f.store->refresh(false));
    EXPECT_EQ(f.runs(kDocker, "stats"), 1);
    EXPECT_EQ(f.container("api-db-1").cpuPercent, 2.31);
    EXPECT_EQ(f.store->brew().size(), 3);
}

TEST(DockerStore, HomebrewIsAskedAtMostEveryMinuteUnlessForced)
{
    StoreFixture f;
    f.store->setVisible(true);
    awaitTask(f.store->refresh(false));
    EXPECT_EQ(f.tools.calls(kBrew).size(), 1);
    f.clock.advance(10);
    awaitTask(f.store->refresh(false));
    EXPECT_EQ(f.tools.calls(kBrew).size(), 1);
    // Forcing asks at 10 s and also restarts the minute. At 70 s the last ask is 60 s old, so
    // nothing runs, though the first ask is 70 s old; at 71 s it is 61 s old and brew runs again.
    awaitTask(f.store->refresh(true));
    EXPECT_EQ(f.tools.calls(kBrew).size(), 2);
    f.clock.advance(60);
    awaitTask(f.store->refresh(false));
    EXPECT_EQ(f.tools.calls(kBrew).size(), 2); // exactly 60 s is not more than 60 s
    f.clock.advance(1);
    awaitTask(f.store->refresh(false));
    EXPECT_EQ(f.tools.calls(kBrew).size(), 3);
}

TEST(DockerStore, AnEngineThatGoesAwayEmptiesTheListButNotHomebrew)
{
    StoreFixture f;
    f.store->setVisible(true);
    awaitTask(f.store->refresh(false));
    ASSERT_FALSE(f.store->containers().isEmpty());
    // Deletes the socket file, which is how the client is made to find no engine; the docker
    // script itself stays installed.
    f.tools.engineUp(false);
    // Takes the clock past the 30 s for which an availability answer is cached; otherwise the
    // earlier yes could still stand.
    f.clock.advance(31);
    awaitTask(f.store->refresh(true));
    EXPECT_EQ(f.store->available(), false);
    EXPECT_TRUE(f.store->containers().isEmpty());
    EXPECT_TRUE(f.store->hostPortMap().isEmpty());
    EXPECT_EQ(f.store->brew().size(), 3);
    // The second brew run comes from the force, since 31 s is inside the minute, and it happens
    // although the engine is down.
    EXPECT_EQ(f.tools.calls(kBrew).size(), 2);
}

TEST(DockerStore, ARefusingEngineLeavesItsOwnWords)
{
    StoreFixture f;
    // The socket is still in place, so here it is the tool's own reply that turns the engine's
    // state to false, not a missing file.
    f.tools.recorded("version", "version-denied");
    awaitTask(f.store->refresh(false));
    EXPECT_EQ(f.store->available(), false);
    // ASSERT rather than EXPECT, because the next line dereferences the optional.
    ASSERT_TRUE(f.store->refusal());
    EXPECT_TRUE(f.store->refusal()->startsWith("permission denied while trying to connect to the Docker daemon"));
}

TEST(DockerStore, StartOnAPausedContainerIsSentAsUnpause)
{
    StoreFixture f;
    awaitTask(f.store->refresh(false));
    // This container is paused in the recorded list. Docker refuses a plain start on a paused
    // container, so the store has to choose the verb from the container's state.
    awaitTask(f.store->act("start", f.container("web-cache-1")));
    awaitTask(f.store->act("start", f.container("old-mongo")));
    awaitTask(f.store->act("stop", f.container("web-cache-1")));
    awaitTask(f.store->act("restart", f.container("api-db-1")));
    const QList<QStringList> runs = f.tools.calls(kDocker);
    QList<QStringList> actions;
    // Picks the actions out of the log by their shape, verb, "--", id; the refresh's own runs look
    // different and drop out.
    for (const QStringList &r : runs)
        if (r.size() == 3 && r[1] == "--")
            actions << r;
    // Containers are addressed by id, not name, and the "--" keeps an id from being read as an
    // option.
    EXPECT_EQ(actions, (QList<QStringList>{{"unpause", "--", "b7e8f9a0c1d2"},
                                           {"start", "--", "d0e1f2a3b4c5"},
                                           {"stop", "--", "b7e8f9a0c1d2"},
                                           {"restart", "--", "3f2a1b9c8d7e"}}));
    // No reply was left for these verbs, so the script exits with 0 and prints nothing, which must
    // not count as a failure.
    EXPECT_EQ(f.store->error(), std::nullopt);
}

TEST(DockerStore, BusyKeysLastExactlyAsLongAsTheirWork)
{
    StoreFixture f;
    awaitTask(f.store->refresh(false));
    const Core::Container db = f.container("api-db-1");

    // A failure with nothing on standard error: the error is the empty text.
    f.tools.reply(kDocker, "stop", "", "", 1);
    // A QCoro task starts running when it is called and returns at its first suspension, so the
    // busy key can be checked before the task is awaited.
    QCoro::Task<> stopping = f.store->act("stop", db);
    EXPECT_TRUE(f.store->busy().contains(db.id));
    awaitTask(std::move(stopping));
    EXPECT_FALSE(f.store->busy().contains(db.id));
    // An unset optional would not equal QString(), so this tells a failure without words from no
    // failure.
    EXPECT_EQ(f.store->error(), QString());

    // A compose action is keyed by its project name, where a container action is keyed by the
    // container's id.
    QCoro::Task<> composing = f.store->compose("stop", "web");
    EXPECT_TRUE(f.store->busy().contains("web"));
    awaitTask(std::move(composing));
    EXPECT_TRUE(f.store->busy().isEmpty());
    EXPECT_EQ(f.tools.callsOf(kDocker, "compose").last(), (QStringList{"compose", "-p", "web", "stop"}));

    // Without a tool: the missing-tool text, and the key still goes.
    f.tools.removeTool(kDocker);
    DockerStore::Environment env;
    env.client = f.tools.clientEnvironment();
    env.starter = f.tools.starterEnvironment();
    DockerStore bare(env);
    // The container comes from the first store's list; act() works from the value passed in, as
    // this store has never refreshed.
    awaitTask(bare.act("stop", db));
    EXPECT_EQ(bare.error(), DockerClient::missingTool);
    EXPECT_TRUE(bare.busy().isEmpty());
}

TEST(DockerStore, TogglingAHomebrewServiceFlipsItAndReloadsTheList)
{
    StoreFixture f;
    f.store->setVisible(true);
    awaitTask(f.store->refresh(false));
    const Core::BrewService postgres = f.store->brew().first();
    const Core::BrewService redis = f.store->brew()[1];
    // Kept to compare at the end. The clock moves 5 s before the toggles, so a reload that stamped
    // a new time would show.
    const Core::Date lastBrew = f.store->lastBrew();

    f.clock.advance(5);
    QCoro::Task<> stopping = f.store->toggleBrew(postgres);
    // The prefix keeps a service's key apart from a compose project or container with the same
    // text.
    EXPECT_TRUE(f.store->busy().contains("brew:postgresql@16"));
    awaitTask(std::move(stopping));
    // The trailing newline is there on purpose: the error expected below has it trimmed off.
    f.tools.reply(kBrew, "services-start", "", "Error: Failure while executing; `systemctl start` exited with 1.\n", 1);
    awaitTask(f.store->toggleBrew(redis));
    // mid(1) skips the read made by the first refresh. The verb follows from whether the service
    // runs, and the list is read again even after the start that failed.
    EXPECT_EQ(f.tools.calls(kBrew).mid(1), (QList<QStringList>{{"services", "stop", "postgresql@16"},
                                                               {"services", "info", "--all", "--json"},
                                                               {"services", "start", "redis"},
                                                               {"services", "info", "--all", "--json"}}));
    EXPECT_EQ(f.store->error(), "Error: Failure while executing; `systemctl start` exited with 1.");
    EXPECT_TRUE(f.store->busy().isEmpty());
    // Reloading after a toggle leaves the time of the last regular ask alone, so toggling doesn't
    // put off the next one.
    EXPECT_EQ(f.store->lastBrew(), lastBrew);
}

TEST(DockerStore, LogsOfAnEarlierSelectionAreDropped)
{
    StoreFixture f;
    awaitTask(f.store->refresh(false));
    const Core::Container a = f.container("api-db-1");
    const Core::Container b = f.container("mailpit");
    // The "@id" form answers just the runs that end with that id, which gives the two containers
    // different lines.
    f.tools.reply(kDocker, "logs@" + a.id, "2025-01-01T00:00:00Z from a\n");
    f.tools.reply(kDocker, "logs@" + b.id, "2025-01-01T00:00:00Z from b\n");
    QList<QStringList> shown;
    // Collects what was visible at each change; the final lines alone couldn't show that a's had
    // appeared in between.
    QObject::connect(f.store.get(), &DockerStore::logsChanged, [&] { shown << f.store->logs(); });
    QCoro::Task<> first = f.store->loadLogs(a);
    // Begun before the first task is awaited, so both loads are under way together and the
    // selection has already moved to b.
    QCoro::Task<> second = f.store->loadLogs(b);
    EXPECT_EQ(f.store->logsID(), b.id);
    awaitTask(std::move(first));
    awaitTask(std::move(second));
    // Whichever answer came first, a's lines never showed.
    EXPECT_EQ(f.store->logs(), QStringList{"2025-01-01T00:00:00Z from b"});
    EXPECT_FALSE(shown.contains(QStringList{"2025-01-01T00:00:00Z from a"}));
}

TEST(DockerStore, ReloadingTheSameContainerKeepsItsLinesUntilTheNewOnesArrive)
{
    StoreFixture f;
    awaitTask(f.store->refresh(false));
    const Core::Container a = f.container("api-db-1");
    awaitTask(f.store->loadLogs(a));
    const QStringList old = f.store->logs();
    ASSERT_EQ(old.size(), 4);
    f.tools.reply(kDocker, "logs", "2025-01-01T00:00:00Z newer\n");
    QCoro::Task<> again = f.store->loadLogs(a);
    // Checked while the new run is still under way: a reload must not blank the lines first.
    EXPECT_EQ(f.store->logs(), old);
    awaitTask(std::move(again));
    EXPECT_EQ(f.store->logs(), QStringList{"2025-01-01T00:00:00Z newer"});
    // Another container starts empty.
    QCoro::Task<> other = f.store->loadLogs(f.container("mailpit"));
    EXPECT_TRUE(f.store->logs().isEmpty());
    awaitTask(std::move(other));
}

TEST(DockerStore, StartingDockerStartsTheUserServiceAndLooksAgainLater)
{
    StoreFixture f;
    // The key is scope, verb and unit. With the desktop unit not found, the store goes on to
    // docker.service.
    f.tools.reply(kSystemctl, "user-show-docker-desktop.service", "not-found\n");
    f.tools.reply(kSystemctl, "user-show-docker.service", "loaded\n");
    awaitTask(f.store->refresh(false));
    ASSERT_EQ(f.runs(kDocker, "version"), 1);

    QCoro::Task<> starting = f.store->startDockerApp();
    // The task is now held in the sleeper, so awaiting it before release() would not return.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.sleeper.requests.isEmpty(); }, 10000));
    EXPECT_EQ(f.sleeper.requests, QList<std::chrono::milliseconds>{8s});
    // The desktop unit is asked about first. Once a user unit is loaded it is started without a
    // question about the system scope, and --no-block returns before the start job has finished.
    EXPECT_EQ(f.tools.calls(kSystemctl),
              (QList<QStringList>{{"--user", "show", "--property=LoadState", "--value", "--", "docker-desktop.service"},
                                  {"--user", "show", "--property=LoadState", "--value", "--", "docker.service"},
                                  {"--user", "start", "--no-block", "--", "docker.service"}}));
    f.sleeper.release();
    awaitTask(std::move(starting));
    // Inside the cache's 30 s, the engine was asked again.
    EXPECT_EQ(f.runs(kDocker, "version"), 2);
    EXPECT_EQ(f.store->error(), std::nullopt);
    for (const QStringList &run : f.tools.calls(kSystemctl))
        EXPECT_FALSE(run.contains("sudo"));
}

TEST(DockerStore, WithoutAUserServiceItSaysWhichCommandStartsTheEngine)
{
    struct Row {
        const char *name;
        QByteArray systemUnit;
        int startStatus;
        QString error;
    };
    for (const Row &row : {Row{"nothing at all", "not-found\n", 0, DockerEngineStarter::notFoundText}}) {
        SCOPED_TRACE(row.name);
        StoreFixture f;
        f.tools.reply(kSystemctl, "user-show-docker-desktop.service", "not-found\n");
        f.tools.reply(kSystemctl, "user-show-docker.service", "not-found\n");
        f.tools.reply(kSystemctl, "system-show-docker.service", row.systemUnit);
        // Can be awaited outright: with nothing to start, the store doesn't reach its sleep.
        awaitTask(f.store->startDockerApp());
        EXPECT_EQ(f.store->error(), row.error);
        EXPECT_TRUE(f.sleeper.requests.isEmpty());
        EXPECT_EQ(f.tools.calls(kSystemctl).size(), 3); // three questions, nothing started
    }

    // A user service that fails to start says why.
    StoreFixture f;
    // A loaded desktop unit settles the choice, so docker.service needs no reply here.
    f.tools.reply(kSystemctl, "user-show-docker-desktop.service", "loaded\n");
    f.tools.reply(kSystemctl, "user-start-docker-desktop.service", "",
                  "Failed to start docker-desktop.service: Unit docker-desktop.service is masked.\n", 1);
    awaitTask(f.store->startDockerApp());
    EXPECT_EQ(f.store->error(), "Failed to start docker-desktop.service: Unit docker-desktop.service is masked.");
    f.tools.removeTool(kSystemctl);
    awaitTask(f.store->startDockerApp());
    // Without systemctl the result reads the same as with no unit found, and it replaces the
    // earlier error.
    EXPECT_EQ(f.store->error(), DockerEngineStarter::notFoundText);
}

TEST(DockerStore, TheHostPortMapNamesRunningContainersTheLaterWinning)
{
    StoreFixture f;
    awaitTask(f.store->refresh(false));
    const QHash<quint16, QString> map = f.store->hostPortMap();
    EXPECT_EQ(map, (QHash<quint16, QString>{{5432, "api-db-1"},
                                            {3000, "api-server-1"},
                                            {9229, "api-server-1"},
                                            {5173, "web-frontend-1"},
                                            {1025, "mailpit"},
                                            {8025, "mailpit"}}));

    // The same port published twice: the later running container; stopped ones never.
    const QByteArray two =
        "{\"ID\":\"a\",\"Names\":\"first\",\"State\":\"running\",\"Ports\":\"0.0.0.0:80->80/tcp\"}\n"
        "{\"ID\":\"b\",\"Names\":\"second\",\"State\":\"running\",\"Ports\":\"0.0.0.0:80->80/tcp\"}\n"
        "{\"ID\":\"c\",\"Names\":\"third\",\"State\":\"exited\",\"Ports\":\"0.0.0.0:81->81/tcp\"}\n";
    // Replaces the recorded list, one JSON object per line. The next refresh must also drop the
    // old ports from the map, not just add port 80.
    f.tools.reply(kDocker, "ps", two);
    awaitTask(f.store->refresh(false));
    EXPECT_EQ(f.store->hostPortMap(), (QHash<quint16, QString>{{80, "second"}}));
}

TEST(DockerStore, WritesThatChangeNothingNotifyNobody)
{
    StoreFixture f;
    f.store->setVisible(true);
    awaitTask(f.store->refresh(false));
    // The spies are attached after the first refresh, so they count just what the second one
    // changes.
    QSignalSpy containers(f.store.get(), &DockerStore::containersChanged);
    QSignalSpy available(f.store.get(), &DockerStore::availableChanged);
    QSignalSpy brew(f.store.get(), &DockerStore::brewChanged);
    QSignalSpy error(f.store.get(), &DockerStore::errorChanged);
    // Forced so that brew is read again too; equal replies must compare equal and stay silent.
    awaitTask(f.store->refresh(true));
    EXPECT_EQ(containers.count(), 0);
    EXPECT_EQ(available.count(), 0);
    EXPECT_EQ(brew.count(), 0);
    // None to empty text notifies once, empty to empty doesn't, and empty back to none notifies
    // again: two in all.
    f.store->setError(QString());
    f.store->setError(QString());
    f.store->setError(std::nullopt);
    EXPECT_EQ(error.count(), 2); // an empty text is a failure too, different from none
}

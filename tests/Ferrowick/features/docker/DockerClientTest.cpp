#include "Ferrowick/features/docker/DockerClient.h"

#include "FakeTools.h"
#include "common/Table.h"
#include "common/TempHome.h"

#include <QCoroTask>
#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

const QString kDocker = QStringLiteral("docker");
const QString kBrew = QStringLiteral("brew");

// Blocks the test until the coroutine has finished and hands back its result. QCoro::waitFor runs
// an event loop meanwhile, which the client's process and timer signals need to arrive.
template <typename T>
T awaitTask(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}
// A task without a result would match the template too, with T as void; overload resolution
// prefers this plain function.
inline void awaitTask(QCoro::Task<> task) { QCoro::waitFor(std::move(task)); }

// A client over the stand-ins, engine up, with a clock the test moves.
struct Fixture {
    FakeTools tools;
    ManualClock clock;
    // Declared last so that it is destroyed first: the client holds a function that reads the
    // clock above, and it must not outlive it.
    std::unique_ptr<DockerClient> client;

    Fixture()
    {
        tools.engineUp();
        // The first argument is the docker command, the second the recording it answers with. They
        // differ where a test wants another outcome, as when stop answers with stop-unknown.
        tools.recorded(QStringLiteral("version"), QStringLiteral("version"));
        client = std::make_unique<DockerClient>(tools.clientEnvironment(clock.function()));
    }
    // Counts how often the docker tool was really asked for its version. An unchanged count after
    // available() means the answer came from the cache.
    int versionRuns() const { return int(tools.callsOf(kDocker, QStringLiteral("version")).size()); }
};

// Collects the containers' names in list order, so a comparison checks the sequence as well as the
// content.
QStringList ids(const QList<Core::Container> &list)
{
    QStringList out;
    for (const auto &c : list)
        out << c.name;
    return out;
}

} // namespace

TEST(DockerClient, FindsTheToolAmongCandidatesBeforeTheStandardFolders)
{
    FakeTools candidate, standard;
    DockerClient::Environment env;
    env.dockerCandidates = {QStringLiteral("/nonexistent/docker"), candidate.tool(kDocker)};
    env.searchDirectories = {standard.path() + QStringLiteral("/bin")};
    // The first candidate does not exist and is passed over for the second. Each removal below
    // takes away the current winner, so the search falls through to the standard folder and then
    // to no result.
    EXPECT_EQ(DockerClient::findDockerBinary(env), candidate.tool(kDocker));
    candidate.removeTool(kDocker);
    EXPECT_EQ(DockerClient::findDockerBinary(env), standard.tool(kDocker));
    standard.removeTool(kDocker);
    EXPECT_EQ(DockerClient::findDockerBinary(env), std::nullopt);
}

TEST(DockerClient, SystemLocationsFollowTheHomeAndTheEngineVariables)
{
    TempHome home;
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR"), host = qgetenv("DOCKER_HOST");
    // An unset variable and an empty one both read as an empty QByteArray, so whether each was set
    // is kept separately and decides between restoring and unsetting.
    const bool hadRuntime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"),
               hadHost = qEnvironmentVariableIsSet("DOCKER_HOST");
    qputenv("XDG_RUNTIME_DIR", "/run/user/1000");
    qputenv("DOCKER_HOST", "unix:///srv/engine/docker.sock");
    const DockerClient::Environment env = DockerClient::Environment::system();
    // The environment belongs to the whole process, so it is put back before the checks; later
    // tests would otherwise look for sockets in these made-up places.
    hadRuntime ? qputenv("XDG_RUNTIME_DIR", runtime) : qunsetenv("XDG_RUNTIME_DIR");
    hadHost ? qputenv("DOCKER_HOST", host) : qunsetenv("DOCKER_HOST");
    EXPECT_EQ(env.dockerCandidates.first(), home.path() + QStringLiteral("/.docker/bin/docker"));
    EXPECT_TRUE(env.dockerCandidates.contains(QStringLiteral("/usr/bin/docker")));
    EXPECT_EQ(env.dockerSockets,
              (QStringList{"/var/run/docker.sock", "/run/user/1000/docker.sock",
                           home.path() + "/.docker/desktop/docker.sock", home.path() + "/.colima/default/docker.sock",
                           home.path() + "/.rd/docker.sock", "/srv/engine/docker.sock"}));
    EXPECT_EQ(env.brewCandidates,
              (QStringList{"/home/linuxbrew/.linuxbrew/bin/brew", home.path() + "/.linuxbrew/bin/brew"}));
}

TEST(DockerClient, WithoutAnEngineSocketNothingRunsAndTheAnswerIsCached)
{
    Fixture f;
    f.tools.engineUp(false);
    EXPECT_FALSE(awaitTask(f.client->available()));
    // A missing socket settles the question by itself: the tool is present, yet it is not started
    // even once.
    EXPECT_TRUE(f.tools.calls(kDocker).isEmpty());
    // The socket appears, but the "no" holds for 30 s.
    f.tools.engineUp();
    f.clock.advance(29);
    EXPECT_FALSE(awaitTask(f.client->available()));
    EXPECT_EQ(f.versionRuns(), 0);
    // This makes the age exactly 30 s. At 29 s the old answer still held, so the limit itself
    // already counts as expired.
    f.clock.advance(1);
    EXPECT_TRUE(awaitTask(f.client->available()));
    EXPECT_EQ(f.versionRuns(), 1);
}

TEST(DockerClient, AvailabilityIsAskedAtMostEveryThirtySecondsUntilInvalidated)
{
    Fixture f;
    EXPECT_TRUE(awaitTask(f.client->available()));
    EXPECT_EQ(f.tools.callsOf(kDocker, "version").first(), (QStringList{"version", "--format", "{{.Server.Version}}"}));
    f.clock.advance(10);
    EXPECT_TRUE(awaitTask(f.client->available()));
    EXPECT_EQ(f.versionRuns(), 1);
    // A clock set back leaves the answer fresh.
    f.clock.advance(-3600);
    EXPECT_TRUE(awaitTask(f.client->available()));
    EXPECT_EQ(f.versionRuns(), 1);
    // The clock does not move here, so the second version run comes from the invalidation alone.
    awaitTask(f.client->invalidate());
    EXPECT_TRUE(awaitTask(f.client->available()));
    EXPECT_EQ(f.versionRuns(), 2);
    // The current answer was taken after the clock had been set back, so its age counts from that
    // earlier time and 30 s more are enough to expire it.
    f.clock.advance(30);
    EXPECT_TRUE(awaitTask(f.client->available()));
    EXPECT_EQ(f.versionRuns(), 3);
}

TEST(DockerClient, AnEngineThatDoesNotAnswerIsUnavailable)
{
    // All rows must come out as unavailable; refusal separates an engine that is merely down, with
    // no text, from one that denies access. The config warning in the third row also says
    // "permission denied", yet only the text after it may be reported. The last two rows show that
    // success needs both a version that is not blank and exit status 0.
    struct Row {
        const char *name;
        QByteArray out, err;
        int status;
        std::optional<QString> refusal;
    };
    const QByteArray denied = FakeTools::read(FERROWICK_FIXTURES "/docker/cli-28.2.2/version-denied.err");
    TestTable::forEach<Row>(
        {
            {"engine down (recorded)", "\n", FakeTools::read(FERROWICK_FIXTURES "/docker/cli-28.2.2/version-down.err"),
             1, std::nullopt},
            {"refused (recorded)", "\n", denied, 1, QString::fromUtf8(denied).trimmed()},
            {"refused behind a config warning", "",
             "WARNING: Error loading config file: open /home/u/.docker/config.json: permission denied\n" + denied, 1,
             QString::fromUtf8(denied).trimmed()},
            {"only whitespace on success", " \n\t\n", "", 0, std::nullopt},
            {"a version, but a failure", "28.2.2\n", "", 1, std::nullopt},
        },
        [](const Row &row) {
            // A new fixture for each row, since an availability answer cached by one row would
            // otherwise serve the next.
            Fixture f;
            f.tools.reply(kDocker, "version", row.out, row.err, row.status);
            EXPECT_FALSE(awaitTask(f.client->available()));
            EXPECT_EQ(awaitTask(f.client->refusal()), row.refusal);
        });
}

TEST(DockerClient, AHungEngineCostsOnlyTheTimeOut)
{
    Fixture f;
    DockerClient::Environment env = f.tools.clientEnvironment(f.clock.function());
    env.timeouts.availability = 0.3;
    env.timeouts.list = 0.3;
    DockerClient client(env);
    f.tools.delay(kDocker, "version", 30);
    f.tools.delay(kDocker, "ps", 30);
    EXPECT_FALSE(awaitTask(client.available()));
    EXPECT_TRUE(awaitTask(client.containers(false)).isEmpty());
}

TEST(DockerClient, AToolInstalledLaterIsFoundAtTheNextCheck)
{
    FakeTools tools;
    tools.engineUp();
    tools.recorded("version", "version");
    tools.removeTool(kDocker);
    ManualClock clock;
    DockerClient client(tools.clientEnvironment(clock.function()));
    EXPECT_EQ(awaitTask(client.binary()), std::nullopt);
    EXPECT_FALSE(awaitTask(client.available()));
    // Actions report a missing tool as an error text, because std::nullopt from them means
    // success. The listing calls below have no such channel and return empty lists.
    EXPECT_EQ(awaitTask(client.action("stop", "abc")), DockerClient::missingTool);
    EXPECT_EQ(awaitTask(client.compose("stop", "web")), DockerClient::missingTool);
    EXPECT_TRUE(awaitTask(client.containers(true)).isEmpty());
    EXPECT_TRUE(awaitTask(client.logs("abc", 300)).isEmpty());
    tools.install(kDocker);
    clock.advance(5); // inside the cache's 30 s: finding the tool drops the old answer
    EXPECT_TRUE(awaitTask(client.available()));
    EXPECT_EQ(awaitTask(client.binary()), tools.tool(kDocker));
}

TEST(DockerClient, ListsRecordedContainersGroupedByProjectWithTheirFigures)
{
    Fixture f;
    f.tools.recorded("ps", "ps");
    f.tools.recorded("stats", "stats");
    const QList<Core::Container> list = awaitTask(f.client->containers(true));
    EXPECT_EQ(ids(list),
              (QStringList{"api-db-1", "api-server-1", "web-cache-1", "web-frontend-1", "mailpit", "old-mongo"}));
    // The -a option brings in stopped containers too; without it the exited old-mongo would be
    // absent.
    EXPECT_EQ(f.tools.callsOf(kDocker, "ps").first(), (QStringList{"ps", "-a", "--format", "{{json .}}"}));
    EXPECT_EQ(f.tools.callsOf(kDocker, "stats").first(),
              (QStringList{"stats", "--no-stream", "--format", "{{json .}}"}));

    const Core::Container &db = list[0];
    EXPECT_EQ(db.id, "3f2a1b9c8d7e");
    EXPECT_EQ(db.project, "api");
    EXPECT_EQ(db.hostPorts, QList<quint16>{5432});
    EXPECT_EQ(db.health, "healthy"); // from "Up 2 hours (healthy)"
    EXPECT_EQ(db.cpuPercent, 2.31);
    EXPECT_EQ(db.memoryUsage, "46.06MiB / 7.655GiB");
    // Only the part before the slash counts, turned from MiB into bytes and cut to a whole number:
    // 46.06 * 1048576 is 48297410.56, so 48297410.
    EXPECT_EQ(db.memoryBytes, quint64(46.06 * 1048576));
    EXPECT_EQ(list[1].health, "unhealthy");
    // Docker adds up the load over the cores, so a figure above 100 is valid and must not be
    // capped.
    EXPECT_EQ(list[1].cpuPercent, 103.45);
    EXPECT_EQ(list[1].hostPorts, (QList<quint16>{3000, 9229}));
    // Paused and exited containers get no row in the statistics.
    EXPECT_EQ(list[2].state, "paused");
    EXPECT_EQ(list[2].cpuPercent, std::nullopt);
    EXPECT_EQ(list[5].memoryBytes, std::nullopt);
    EXPECT_EQ(list[4].project, std::nullopt);
}

TEST(DockerClient, StatisticsRunOnlyWhenAskedForAndSomethingRuns)
{
    Fixture f;
    f.tools.recorded("ps", "ps");
    f.tools.recorded("stats", "stats");
    for (const auto &c : awaitTask(f.client->containers(false)))
        EXPECT_EQ(c.cpuPercent, std::nullopt);
    EXPECT_TRUE(f.tools.callsOf(kDocker, "stats").isEmpty());

    // Only the exited container is left.
    const QByteArray exited = FakeTools::read(FERROWICK_FIXTURES "/docker/cli-28.2.2/ps.out").split('\n')[5];
    // Replaces the recorded six-container reply. Statistics are asked for this time, but with
    // nothing running the stats command must still not be started.
    f.tools.reply(kDocker, "ps", exited + "\n");
    EXPECT_EQ(awaitTask(f.client->containers(true)).size(), 1);
    EXPECT_TRUE(f.tools.callsOf(kDocker, "stats").isEmpty());
}

TEST(DockerClient, OutputThatIsNotWhatWasExpectedIsSkippedLineByLine)
{
    Fixture f;
    const QList<QByteArray> lines = FakeTools::read(FERROWICK_FIXTURES "/docker/cli-28.2.2/ps.out").split('\n');
    // A truncated line, an object without an ID, an array (another tool's
    // idea of the format), and a failed run that still printed a good line.
    f.tools.reply(kDocker, "ps",
                  lines[0] + "\n" + lines[1].left(40) + "\n{\"Names\":\"x\"}\n[{\"ID\":\"z\"}]\n" + lines[4] + "\n",
                  "some warning", 1);
    // The first line's dashes stay as memory text but give no numbers, and the second has no
    // memory field at all. The third ID starts with the first container's ID and goes on, so IDs
    // must match in full; a prefix match would give api-db-1 the 99%.
    f.tools.reply(kDocker, "stats",
                  "{\"ID\":\"3f2a1b9c8d7e\",\"CPUPerc\":\"--\",\"MemUsage\":\"-- / --\"}\n"
                  "{\"ID\":\"c9d8e7f6a5b4\",\"CPUPerc\":\"0.50%\"}\n"
                  "{\"ID\":\"3f2a1b9c8d7e0000\",\"CPUPerc\":\"99%\"}\n"
                  "not json\n");
    const QList<Core::Container> list = awaitTask(f.client->containers(true));
    ASSERT_EQ(ids(list), (QStringList{"api-db-1", "mailpit"}));
    EXPECT_EQ(list[0].cpuPercent, std::nullopt); // "--" is no number; the longer id is another container
    EXPECT_EQ(list[0].memoryUsage, "-- / --");
    EXPECT_EQ(list[0].memoryBytes, std::nullopt);
    EXPECT_EQ(list[1].cpuPercent, 0.5);
    EXPECT_EQ(list[1].memoryUsage, std::nullopt);
}

TEST(DockerClient, ActionsPassTheIdAfterTheOptionsAndReportTheToolsText)
{
    Fixture f;
    f.tools.recorded("stop", "stop-unknown");
    EXPECT_EQ(awaitTask(f.client->action("stop", "nosuch")), "Error response from daemon: No such container: nosuch");
    // An id that looks like an option stays an argument.
    awaitTask(f.client->action("stop", "-rf"));
    EXPECT_EQ(f.tools.callsOf(kDocker, "stop"), (QList<QStringList>{{"stop", "--", "nosuch"}, {"stop", "--", "-rf"}}));

    f.tools.reply(kDocker, "restart", "", "", 1);
    // Three outcomes have to stay apart: std::nullopt is success, an empty string is a silent
    // failure, and other text is the tool's message. A caller must therefore test for a value, not
    // for emptiness.
    EXPECT_EQ(awaitTask(f.client->action("restart", "abc")), QString()); // a failure with nothing to say
    f.tools.reply(kDocker, "unpause", "abc\n", "", 0);
    EXPECT_EQ(awaitTask(f.client->action("unpause", "abc")), std::nullopt);
}

TEST(DockerClient, ComposeActionsNameTheProjectThenTheVerb)
{
    Fixture f;
    f.tools.reply(kDocker, "compose-stop", "", " Container web-frontend-1  Stopped\n", 0);
    EXPECT_EQ(awaitTask(f.client->compose("stop", "web")), std::nullopt);
    EXPECT_EQ(f.tools.callsOf(kDocker, "compose"), (QList<QStringList>{{"compose", "-p", "web", "stop"}}));

    f.tools.recorded("compose-start", "compose-missing");
    const auto missing = awaitTask(f.client->compose("start", "web"));
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->startsWith("unknown shorthand flag: 'p' in -p"));

    // A project name that would read as an option, or none at all, never reaches the tool.
    EXPECT_TRUE(awaitTask(f.client->compose("stop", "--file=/tmp/x")).has_value());
    EXPECT_TRUE(awaitTask(f.client->compose("stop", "")).has_value());
    // The two runs are the stop and start of web; the two rejected names added none.
    EXPECT_EQ(f.tools.callsOf(kDocker, "compose").size(), 2);
}

TEST(DockerClient, LogsOfBothStreamsAreMergedBySecond)
{
    Fixture f;
    f.tools.recorded("logs", "logs");
    const QStringList lines = awaitTask(f.client->logs("3f2a1b9c8d7e", 300));
    // The --timestamps option is what makes merging possible: the two streams arrive separately,
    // and the time at the start of each line is the key they are ordered by.
    EXPECT_EQ(f.tools.callsOf(kDocker, "logs").first(),
              (QStringList{"logs", "--tail", "300", "--timestamps", "--", "3f2a1b9c8d7e"}));
    // By second; within one second standard output comes first.
    EXPECT_EQ(lines, (QStringList{
                         "2025-05-30T08:00:00.900000000Z PostgreSQL init process complete; ready for start up.",
                         "2025-05-30T08:00:01.100000000Z LOG:  database system is ready to accept connections",
                         "2025-05-30T08:00:01.200000000Z WARNING: no password set",
                         "2025-05-30T09:14:07.000000000Z LOG:  checkpoint starting: time",
                     }));
}

TEST(DockerClient, MergingLogs)
{
    struct Row {
        const char *name;
        QString out, err;
        QStringList merged;
    };
    // Blank lines vanish, as the first row shows. Lines too short to hold a time are compared as
    // whole text, so "a" from standard error goes before "b" and "zz" from standard output.
    TestTable::forEach<Row>(
        {
            {"empty", "", "\n\n", {}},
            {"ordered by second",
             "2025-01-01T10:00:02Z b\n2025-01-01T10:00:01Z a\n",
             "2025-01-01T10:00:01Z e\n",
             {"2025-01-01T10:00:01Z a", "2025-01-01T10:00:01Z e", "2025-01-01T10:00:02Z b"}},
            {"short lines by the whole line", "zz\nb\n", "a\n", {"a", "b", "zz"}},
        },
        [](const Row &row) { EXPECT_EQ(DockerClient::mergeLogs(row.out, row.err), row.merged); });

    // A line of several megabytes comes back in pieces a view can draw.
    const QString huge = QStringLiteral("2025-01-01T10:00:01Z ") + QString(3 * DockerClient::maxLogLineLength, u'x');
    const QStringList pieces = DockerClient::mergeLogs(huge + QStringLiteral("\nlast\n"), {});
    // The time and its space take 21 characters, so the long line is three full pieces and a
    // remainder of 21, and the short line makes five. Joining the first four must give back the
    // line with nothing lost or added between pieces.
    ASSERT_EQ(pieces.size(), 5);
    EXPECT_EQ(pieces.mid(0, 4).join(QString()), huge);
    EXPECT_EQ(pieces.last(), "last");
}

TEST(DockerClient, TenMegabytesOfLogsComeBackWhole)
{
    Fixture f;
    QByteArray out;
    // Every line carries the same time and a running number, so the output is one large tie for
    // the sort. It is also far more than a pipe holds, so it must be read while the tool is still
    // writing.
    for (int i = 0; out.size() < 10 * 1024 * 1024; ++i)
        out += "2025-01-01T10:00:00.000000000Z line " + QByteArray::number(i) + " " + QByteArray(80, 'x') + "\n";
    f.tools.reply(kDocker, "logs", out);
    const QStringList lines = awaitTask(f.client->logs("abc", 300));
    EXPECT_EQ(lines.size(), out.count('\n'));
    // With N lines the last number written is N - 1; finding it at the end shows that lines of the
    // same second keep their order.
    EXPECT_TRUE(lines.last().contains(QStringLiteral(" line %1 ").arg(lines.size() - 1)));
}

TEST(DockerClient, HealthAndRefusalTexts)
{
    struct Row {
        QString status;
        std::optional<QString> health;
    };
    // Brackets alone do not mean health: "(Paused)" and "(0)" give no value. For a starting
    // container the "health: " part is dropped.
    TestTable::forEach<Row>({{"Up 2 hours (healthy)", "healthy"},
                             {"Up 3 minutes (unhealthy)", "unhealthy"},
                             {"Up 5 seconds (health: starting)", "starting"},
                             {"Up 58 minutes (Paused)", std::nullopt},
                             {"Exited (0) 3 days ago", std::nullopt}},
                            [](const Row &row) { EXPECT_EQ(DockerClient::healthFromStatus(row.status), row.health); });
    EXPECT_EQ(DockerClient::refusalText("Cannot connect to the Docker daemon at unix:///var/run/docker.sock."),
              std::nullopt);
    // The input has 5018 characters and the telling words stand at its very end, so the text has
    // to be searched before it is shortened to 1001.
    EXPECT_EQ(DockerClient::refusalText(QString(5000, u'a') + " permission denied")->size(), 1001);
}

TEST(DockerClient, HomebrewServicesAreDecodedWhateverTheExitStatus)
{
    Fixture f;
    const QByteArray services = FakeTools::read(FERROWICK_FIXTURES "/docker/brew/services.json");
    // Exit status 1 and a warning on standard error accompany valid JSON here, and the three
    // services must still be read.
    f.tools.reply(kBrew, "services-info", services, "Warning: something\n", 1);
    const QList<Core::BrewService> list = awaitTask(f.client->brewServices());
    EXPECT_EQ(f.tools.calls(kBrew).first(), (QStringList{"services", "info", "--all", "--json"}));
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0], (Core::BrewService{"postgresql@16", true, 48211, "started"}));
    EXPECT_EQ(list[1], (Core::BrewService{"redis", false, std::nullopt, "none"}));
    EXPECT_EQ(list[2].pid, std::nullopt);

    struct Row {
        const char *name;
        QByteArray out;
    };
    TestTable::forEach<Row>({{"an element without running",
                              FakeTools::read(FERROWICK_FIXTURES "/docker/brew/services-missing-running.json")},
                             {"no output", ""},
                             {"not JSON", "Error: unknown command\n"},
                             {"an empty array", "[]"}},
                            [&f](const Row &row) {
                                // One fixture serves all rows, because the service list is asked
                                // for anew on each call and nothing carries over from the row
                                // before.
                                f.tools.reply(kBrew, "services-info", row.out);
                                EXPECT_TRUE(awaitTask(f.client->brewServices()).isEmpty());
                            });
}

TEST(DockerClient, HomebrewIsLookedUpOnEveryCall)
{
    FakeTools first, second;
    DockerClient::Environment env = first.clientEnvironment();
    env.brewCandidates = {first.tool(kBrew), second.tool(kBrew)};
    DockerClient client(env);
    second.reply(kBrew, "services-start", "", "Error: Formula `nope` is not installed.\n", 1);
    // Only the second brew was given an error to report, so a success here shows that the first
    // one ran.
    EXPECT_EQ(awaitTask(client.brewAction("nope", true)), std::nullopt); // the first candidate answered
    first.removeTool(kBrew);
    EXPECT_EQ(awaitTask(client.brewAction("nope", true)), "Error: Formula `nope` is not installed.");
    // A single call, although two starts were asked for: the earlier one went to the first brew,
    // and this one moved over once that was removed.
    EXPECT_EQ(second.calls(kBrew), (QList<QStringList>{{"services", "start", "nope"}}));
    awaitTask(client.brewAction("redis", false));
    EXPECT_EQ(second.calls(kBrew).last(), (QStringList{"services", "stop", "redis"}));
    // A name that would read as an option never reaches brew.
    EXPECT_TRUE(awaitTask(client.brewAction("--all", false)).has_value());
    // Still the start of nope and the stop of redis; the rejected name added no run.
    EXPECT_EQ(second.calls(kBrew).size(), 2);
    second.removeTool(kBrew);
    EXPECT_EQ(awaitTask(client.brewAction("redis", false)), DockerClient::missingBrew);
    EXPECT_TRUE(awaitTask(client.brewServices()).isEmpty());
}

TEST(DockerClient, ListsTheContainersOfARealEngine)
{
    TempHome home;
    DockerClient client;
    if (!awaitTask(client.available()))
        GTEST_SKIP() << "no docker engine answers on this machine";
    const std::optional<QString> tool = awaitTask(client.binary());
    ASSERT_TRUE(tool);
    const QList<Core::Container> list = awaitTask(client.containers(true));
    // The same containers as the engine names to its own tool.
    QProcess ps;
    // Uses the path the client itself found, so that both lists come from the same tool. The IDs
    // are compared as this command prints them, in docker's short form.
    ps.start(*tool, {"ps", "-a", "--format", "{{.ID}}"});
    ASSERT_TRUE(ps.waitForFinished(20000));
    ASSERT_EQ(ps.exitCode(), 0) << ps.readAllStandardError().toStdString();
    QStringList expected = QString::fromUtf8(ps.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    QStringList listed;
    for (const Core::Container &c : list)
        listed << c.id;
    // The client groups containers by project while docker has its own order, so both lists are
    // sorted and only the set of IDs is compared.
    expected.sort();
    listed.sort();
    EXPECT_EQ(listed, expected);
}

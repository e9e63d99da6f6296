/*
 * Exercises ProjectsStore from its saved settings through folder scans to the life of a run:
 * start, log, process tree, stop and exit. Each test gets settings in a temporary home, and stores
 * made in one test share them, which is how saving and reloading is checked. Most runs are real
 * commands under /bin/sh, whose output and exits reach the store through the event loop, so the
 * tests wait with qWaitFor before they look. Where the order of events between two runs matters,
 * ScriptedRuns stands in for the processes.
 */
#include "Ferrowick/features/projects/ProjectsStore.h"

#include "MarkedProcesses.h"
#include "Platform/session/UserDefaults.h"
#include "ScriptedRuns.h"
#include "common/Table.h"
#include "common/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

#include <signal.h>

using Core::Project;
using MarkedProcesses::sleepers;

namespace {

// Passes no id, so tests that follow a run keep the returned project and look things up by its id.
Project proj(const QString &name, const QString &group, const QString &cwd = QStringLiteral("/p"),
             const QString &command = QStringLiteral("true"), Project::Kind kind = Project::Kind::npm)
{
    return Project(std::nullopt, name, kind, cwd, command, std::nullopt, std::nullopt, group);
}

// Gone, or a zombie waiting for its parent.
bool ended(qint32 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    // The state letter follows the command name, which stands in parentheses and may itself hold
    // some. Counting from the last one is what makes this reliable: in "7 (a) b) Z 1" the letter
    // two places after it is Z. Empty text means the process went between the open and the read.
    const QByteArray text = stat.readAll();
    return text.isEmpty() || text.mid(text.lastIndexOf(')') + 2, 1) == "Z";
}

class ProjectsStoreTest : public ::testing::Test {
protected:
    // Points the standard defaults at the temporary home, so nothing is read from or written to
    // the user's own settings.
    ProjectsStoreTest() { Platform::UserDefaults::resetStandard(home.configHome() + "/Ferrowick/Ferrowick.conf"); }

    Platform::UserDefaults &defaults() { return Platform::UserDefaults::standard(); }
    // Can be called again within a test: the new store reads what an earlier one saved in the same
    // defaults. Detection is replaced by one that finds nothing, so a test that needs scan results
    // sets its own.
    std::unique_ptr<ProjectsStore> makeStore(ProjectRunner::Options runs = {})
    {
        auto s = std::make_unique<ProjectsStore>(defaults(), nullptr, QStringLiteral("/bin/sh"), std::move(runs));
        s->setDetection({[](const QString &) { return QList<Project>{}; },
                         [](const QString &) { return std::optional<Core::Date>{}; }});
        return s;
    }
    // Runs a command as a custom project in `cwd` and returns it.
    Project run(ProjectsStore &s, const QString &name, const QString &command, const QString &cwd = QDir::tempPath())
    {
        const Project p = proj(name, "T", cwd, command, Project::Kind::custom);
        s.start(p);
        return p;
    }
    // Waits on the store's record of the exit, not on the process: the log's last line and the
    // cleared running state are checked after this. Returns false after 15 seconds, so callers
    // assert it.
    bool waitExit(ProjectsStore &s, const Project &p)
    {
        return QTest::qWaitFor([&] { return s.exitStatus().contains(p.id); }, 15000);
    }

    TempHome home;
};

} // namespace

// The inner scope destroys the first store before the second is made, so the second can know the
// folders and the project only from the defaults. A list that was read without trouble leaves no
// backup.
TEST_F(ProjectsStoreTest, FoldersAndCustomProjectsPersist)
{
    {
        auto s = makeStore();
        s->setRoots({"/a", "/b"});
        s->setCustom({proj("web", "Manual", "/w", "npm run dev", Project::Kind::custom)});
    }
    auto again = makeStore();
    EXPECT_EQ(again->roots(), (QStringList{"/a", "/b"}));
    ASSERT_EQ(again->custom().size(), 1);
    EXPECT_EQ(again->custom()[0].command, "npm run dev");
    EXPECT_FALSE(defaults().contains(ProjectsStore::customBackupKey));
}

TEST_F(ProjectsStoreTest, UnreadableCustomProjectsKeepGoodEntriesAndABackup)
{
    const QByteArray good = Project::listToJson({proj("ok", "Manual")});
    // Takes the brackets off the good list and puts its one entry beside an object that has a name
    // and nothing else, which cannot be read as a project.
    const QByteArray mixed = "[" + good.mid(1, good.size() - 2) + R"(,{"name":"broken"}])";
    struct Row {
        const char *name;
        QVariant stored;
        int kept;
    };
    TestTable::forEach<Row>({{"one bad element", mixed, 1},
                             {"not json", QByteArray("{{nonsense"), 0},
                             {"an object, not a list", QByteArray(R"({"a":1})"), 0}},
                            [&](const Row &row) {
                                // The rows share one set of defaults, so the backup of the row
                                // before has to go first.
                                defaults().remove(ProjectsStore::customBackupKey);
                                defaults().set(ProjectsStore::customKey, row.stored);
                                auto s = makeStore();
                                EXPECT_EQ(s->custom().size(), row.kept);
                                // Nothing is written until the list changes; then the old value is kept aside.
                                EXPECT_FALSE(defaults().contains(ProjectsStore::customBackupKey));
                                // The first change saves the list and sets the unreadable value
                                // aside byte for byte. A fresh store then reads the kept entries
                                // and the new one: 1 + 1 for the mixed list, 0 + 1 for the other
                                // two.
                                s->setCustom(s->custom() + QList<Project>{proj("new", "Manual", "/n")});
                                EXPECT_EQ(defaults().value(ProjectsStore::customBackupKey).toByteArray(),
                                          row.stored.toByteArray());
                                EXPECT_EQ(makeStore()->custom().size(), row.kept + 1);
                            });
}

TEST_F(ProjectsStoreTest, AllProjectsOrderByGroupThenNameInCodePointOrder)
{
    auto s = makeStore();
    // Two spellings of the same letter. Compared as stored, the decomposed one starts with a plain
    // e and would sort first; normalised, the names differ only in their last letter, so a comes
    // before z.
    const QString composed = QStringLiteral("\u00e9"), decomposed = QStringLiteral("e\u0301");
    // U+1D538 is stored as the surrogates D835 DD38, and D835 is below FF21, so comparing UTF-16
    // units would swap these two Manual projects. Groups are case sensitive: W is 0x57 and a is
    // 0x61, hence Web before api.
    s->setCustom({proj("b", "api", "/1"), proj("Same", "Web", "/c"), proj("\U0001D538", "Manual", "/2"),
                  proj("\uFF21", "Manual", "/3"), proj(decomposed + "z", "Manual", "/4"),
                  proj(composed + "a", "Manual", "/5")});
    QStringList order;
    for (const Project &p : s->allProjects())
        order << p.group + ":" + p.name;
    // Code points, not UTF-16 units: U+FF21 before U+1D538; composed forms compare equal.
    EXPECT_EQ(order, (QStringList{"Manual:" + composed + "a", "Manual:" + decomposed + "z", "Manual:\uFF21",
                                  "Manual:\U0001D538", "Web:Same", "api:b"}));
}

// One group spelt composed in one project and decomposed in another is one
// group: its projects sort by name together, not by how the group was spelt.
TEST_F(ProjectsStoreTest, GroupsEqualAfterNormalisationSortAsOne)
{
    auto s = makeStore();
    const QString composed = QStringLiteral("Caf\u00e9"), decomposed = QStringLiteral("Cafe\u0301");
    s->setCustom({proj("c", composed, "/1"), proj("b", decomposed, "/2"), proj("a", composed, "/3"),
                  proj("z", "Cafe", "/4"), proj("a", "Caf\u00e9s", "/5")});
    QStringList order;
    for (const Project &p : s->allProjects())
        order << p.cwd;
    // Cafe is a prefix of the others and leads. The three spellings of one group follow by name,
    // a, b, c, which are /3, /2, /1, and the longer group ends the list. Compared as stored, the
    // decomposed group would have put /2 ahead of /3.
    EXPECT_EQ(order, (QStringList{"/4", "/3", "/2", "/1", "/5"}));
}

TEST_F(ProjectsStoreTest, OnlyTheLatestScanIsApplied)
{
    auto s = makeStore();
    // Each detection waits for its own gate: the first scan finishes last.
    auto gates = std::make_shared<std::array<QSemaphore, 2>>();
    // Counted from worker threads, hence atomic. Both this and the gates are held by shared
    // pointers in the detection itself, so a detection still blocked keeps them alive.
    auto calls = std::make_shared<std::atomic<int>>(0);
    s->setDetection({[gates, calls](const QString &root) {
                         const int n = (*calls)++;
                         (*gates)[n].acquire();
                         // The call's number goes into the name, so "/r1" can only be the second
                         // scan's result.
                         return QList<Project>{proj(root + QString::number(n), "g", root)};
                     },
                     [](const QString &cwd) { return std::optional<Core::Date>(Core::Date{cwd.size() * 1.0}); }});
    s->setRoots({"/r"});
    s->scan();
    // The first detection must have taken number 0 before the second scan starts, or the gates
    // could be swapped between the two scans.
    ASSERT_TRUE(QTest::qWaitFor([&] { return *calls == 1; }));
    s->scan();
    EXPECT_EQ(s->scanGeneration(), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return *calls == 2; }));
    (*gates)[1].release();
    // Waits for the dates too, so the second scan has delivered everything before the spy below
    // starts counting.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !s->scanning() && !s->lastTouched().isEmpty(); }));
    ASSERT_EQ(s->scanned().size(), 1);
    EXPECT_EQ(s->scanned()[0].name, "/r1");
    QSignalSpy scannedSpy(s.get(), &ProjectsStore::scannedChanged);
    (*gates)[0].release();
    // The older scan's result has been handed to the store once the last
    // watcher of its work is gone; it must change nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return s->findChildren<QFutureWatcherBase *>().isEmpty(); }));
    EXPECT_EQ(scannedSpy.count(), 0);
    EXPECT_EQ(s->scanned()[0].name, "/r1");
}

TEST_F(ProjectsStoreTest, AddingAndRemovingFoldersRescans)
{
    auto s = makeStore();
    s->setRoots({"/a"});
    // One folder is already listed and the other comes twice, so a single one is added.
    s->addRoots([] { return std::optional<QStringList>({"/a", "/b", "/b"}); });
    EXPECT_EQ(s->roots(), (QStringList{"/a", "/b"}));
    // One scan for the whole choice, not one for each folder. Setting the folders above started
    // none, or this would be 2.
    EXPECT_EQ(s->scanGeneration(), 1);
    s->addRoots([] { return std::optional<QStringList>(); }); // cancelled
    EXPECT_EQ(s->scanGeneration(), 1);
    s->removeRoot("/not-there");
    EXPECT_EQ(s->roots(), (QStringList{"/a", "/b"}));
    // Removing a folder that is not listed changes nothing in the list but still scans again.
    EXPECT_EQ(s->scanGeneration(), 2);
    s->removeRoot("/a");
    EXPECT_EQ(defaults().stringListValue(ProjectsStore::rootsKey), QStringList{"/b"});
}

TEST_F(ProjectsStoreTest, FoldersAreReadOnlyFromAList)
{
    const QString path = defaults().filePath();
    // Writes the settings file by hand, then resets the standard defaults so that the store made
    // next reads that file and not values held from before.
    const auto storeWith = [&](const QByteArray &line) {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[General]\nprojectRoots=" + line + "\n");
        f.close();
        Platform::UserDefaults::resetStandard(path);
        return makeStore();
    };
    // A plain string: also how older versions wrote a single folder.
    EXPECT_TRUE(storeWith("/home/me/code")->roots().isEmpty());
    // The backslashes are part of the line in the file; the value read back is a JSON list in a
    // string, the form the store itself writes.
    EXPECT_EQ(storeWith(R"([\"/home/me/code\"])")->roots(), QStringList{"/home/me/code"});

    // An unquoted comma makes the value a list in the settings file, which is still accepted. The
    // next change rewrites it as JSON, as the last check shows.
    auto older = storeWith("/a, /b");
    EXPECT_EQ(older->roots(), (QStringList{"/a", "/b"}));
    older->removeRoot("/a");
    EXPECT_EQ(defaults().value(ProjectsStore::rootsKey), QString(R"(["/b"])"));
}

TEST_F(ProjectsStoreTest, IdleDaysAreWholeDaysSinceTheLastChange)
{
    auto s = makeStore();
    const Core::Date now{2'000'000'000};
    // A fixed clock keeps the seconds the test itself takes out of the day count.
    s->setClock([now] { return now; });
    const double day = 86400;
    s->setDetection({[](const QString &root) {
                         return QList<Project>{proj("x", "g", root + "/x"), proj("y", "g", root + "/y"),
                                               proj("z", "g", root + "/z")};
                     },
                     [now, day](const QString &cwd) -> std::optional<Core::Date> {
                         // An hour short of 30 days: 2,588,400 seconds are 29.96 days and count as
                         // 29. The next folder is one second past 30 days and counts as 30, so
                         // days are cut off, not rounded.
                         if (cwd.endsWith("/x"))
                             return now.addingTimeInterval(-(30 * day - 3600));
                         if (cwd.endsWith("/y"))
                             return now.addingTimeInterval(-(30 * day + 1));
                         return std::nullopt;
                     }});
    s->setRoots({"/r"});
    s->scan();
    // Two dates, not three: the third folder has none, and its idle days stay unknown instead of
    // becoming zero.
    ASSERT_TRUE(QTest::qWaitFor([&] { return s->lastTouched().size() == 2; }));
    EXPECT_EQ(s->idleDays(proj("x", "g", "/r/x")), 29);
    EXPECT_EQ(s->idleDays(proj("y", "g", "/r/y")), 30);
    EXPECT_EQ(s->idleDays(proj("z", "g", "/r/z")), std::nullopt);
}

TEST_F(ProjectsStoreTest, LogKeepsTheLast2000LinesAndEndsWithTheExitLine)
{
    auto s = makeStore();
    // The exit line counts towards the limit: 2500 lines and that one make 2501, the oldest 501
    // go, and the log starts at 502. Index 1998 is then 502 + 1998 = 2500.
    const Project p = run(*s, "many", "seq 1 2500");
    ASSERT_TRUE(waitExit(*s, p));
    const QStringList log = *s->log(p.id);
    ASSERT_EQ(log.size(), 2000);
    EXPECT_EQ(log.first(), "502");
    EXPECT_EQ(log[1998], "2500");
    EXPECT_EQ(log.last(), QStringLiteral("\u2014 exited with status 0 \u2014"));
    EXPECT_FALSE(s->running().contains(p.id));
}

TEST_F(ProjectsStoreTest, ShellThatExitsAtOnceEndsCleanly)
{
    auto s = makeStore();
    // The shell ends almost as soon as it is launched, so its exit follows hard on the start. No
    // entry made by the start may outlive it.
    const Project p = run(*s, "quick", "exit 3");
    ASSERT_TRUE(waitExit(*s, p));
    EXPECT_EQ(s->exitStatus().value(p.id), 3);
    EXPECT_FALSE(s->running().contains(p.id));
    EXPECT_FALSE(s->pids().contains(p.id));
    EXPECT_FALSE(s->pidTrees().contains(p.id));
    EXPECT_EQ(*s->log(p.id), QStringList{ProjectsStore::exitLine(3)});
    EXPECT_FALSE(s->runner().pid(p.id)); // forgotten: it can start again
}

TEST_F(ProjectsStoreTest, FailedLaunchesAndMissingCommandsSayWhy)
{
    auto s = makeStore();
    const QString missing = QDir::tempPath() + "/vanished-project-folder";
    // The launch itself fails here, so there is no run and no exit: the reason is the whole log
    // and no status is recorded.
    const Project gone = run(*s, "gone", "echo hi", missing);
    EXPECT_EQ(*s->log(gone.id), QStringList{"Failed to start: " + missing + ": No such file or directory"});
    EXPECT_FALSE(s->running().contains(gone.id));
    EXPECT_FALSE(s->exitStatus().contains(gone.id));

    // Here the shell does start and fails to find the command. It says so on standard error, which
    // goes into the log, and exits with 127, the shell's status for a command not found.
    const Project unknown = run(*s, "unknown", "no-such-command-ferrowick");
    ASSERT_TRUE(waitExit(*s, unknown));
    const QStringList log = *s->log(unknown.id);
    EXPECT_TRUE(log.first().contains("no-such-command-ferrowick")) << log.first().toStdString();
    EXPECT_EQ(log.last(), ProjectsStore::exitLine(127));
}

TEST_F(ProjectsStoreTest, RestartEmptiesTheLogAndDropsTheEarlierRunsLateLines)
{
    auto s = makeStore();
    QTemporaryDir dir;
    const QString gate = dir.filePath("go");
    // The first run, stopped, still writes a line and exits as the second
    // one starts. The second one ends only once the first shell has been
    // reaped, which its reader does after handing on what it wrote: by the
    // second run's exit the late line has reached the store, were it kept.
    const QString cmd = QStringLiteral("if [ -e '%1' ]; then first=$(cat '%1'); while [ -e /proc/$first ]; do "
                                       "sleep 0.05; done; echo second; else trap 'sleep 0.2; echo stale; exit 0' "
                                       "TERM; echo first; while :; do sleep 0.05; done; fi")
                            .arg(gate);
    const Project p = run(*s, "again", cmd);
    // The first line also proves the trap is set, since the script sets it before the echo. A stop
    // sent earlier could end the shell without its late line.
    ASSERT_TRUE(QTest::qWaitFor([&] { return s->log(p.id)->size() == 1; }, 10000));
    QFile first(gate);
    ASSERT_TRUE(first.open(QIODevice::WriteOnly));
    // Written before the second start: that the file exists sends the second run down the other
    // branch, and the pid inside is the process it waits for.
    first.write(QByteArray::number(s->pids().value(p.id)));
    first.close();
    s->stop(p);
    s->start(p);
    // Checked before the event loop runs again, so it is the start itself that empties the log.
    EXPECT_TRUE(s->log(p.id)->isEmpty());
    ASSERT_TRUE(waitExit(*s, p));
    EXPECT_EQ(*s->log(p.id), (QStringList{"second", ProjectsStore::exitLine(0)}));
}

// The exit as the runner hands it on, with no process behind it: the lines
// read before it come first, the run's state goes, and only the latest run's
// exit counts.
TEST_F(ProjectsStoreTest, AnExitEndsOnlyTheRunItBelongsTo)
{
    ScriptedRuns scripted;
    auto s = makeStore(scripted.options());
    const Project p = run(*s, "api", "serve", "/code/api");
    ASSERT_EQ(scripted.runs.size(), 1);
    EXPECT_EQ(s->pids().value(p.id), ScriptedRuns::firstPid);
    EXPECT_EQ(s->pidTrees().value(p.id), QSet<qint32>{ScriptedRuns::firstPid});

    // Stopped, and started again before the first run's exit comes.
    s->stop(p);
    // Possible at once because a stop drops the runner's record, although the store still waits
    // for the first exit.
    s->start(p);
    ASSERT_EQ(scripted.runs.size(), 2);
    scripted.runs[0].lines({"stale"});
    // The first run's exit comes while the second is recorded under the same project id. The store
    // has to tell the two apart by run, or it would clear the pid and the running state of the
    // living one.
    scripted.exit(0, SIGTERM);
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(s->running().contains(p.id));
    EXPECT_EQ(s->pids().value(p.id), ScriptedRuns::firstPid + 1);
    EXPECT_FALSE(s->exitStatus().contains(p.id));
    EXPECT_TRUE(s->log(p.id)->isEmpty());

    // Set up before the exit is scripted so that the signal cannot be missed; the exit is handled
    // once wait runs the event loop.
    QSignalSpy exits(s.get(), &ProjectsStore::exitStatusChanged);
    scripted.runs[1].lines({"one", "two"});
    scripted.exit(1, 3);
    ASSERT_TRUE(exits.wait());
    EXPECT_EQ(*s->log(p.id), (QStringList{"one", "two", ProjectsStore::exitLine(3)}));
    EXPECT_EQ(s->exitStatus().value(p.id), 3);
    EXPECT_FALSE(s->running().contains(p.id));
    EXPECT_FALSE(s->pids().contains(p.id));
    EXPECT_FALSE(s->pidTrees().contains(p.id));
    EXPECT_FALSE(s->runner().pid(p.id)); // forgotten: it can start again
    s->start(p);
    // A record left in the runner would have made this start launch nothing, and the count would
    // have stayed at 2.
    EXPECT_EQ(scripted.runs.size(), 3);
}

TEST_F(ProjectsStoreTest, StopLeavesRunningOnlyWhenTheExitIsHandled)
{
    auto s = makeStore();
    // With exec the sleep takes over the shell's pid, so the signal ends the very process whose
    // status is reported.
    const Project p = run(*s, "server", "echo up; exec sleep 60");
    ASSERT_TRUE(s->running().contains(p.id));
    ASSERT_TRUE(s->pidTrees().value(p.id).contains(s->pids().value(p.id)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return s->log(p.id)->size() == 1; }));
    s->stop(p);
    // No event has been handled since the stop, so the exit cannot have been seen yet. The project
    // counts as running until it is.
    EXPECT_TRUE(s->running().contains(p.id));
    ASSERT_TRUE(waitExit(*s, p));
    EXPECT_EQ(s->exitStatus().value(p.id), SIGTERM);
    EXPECT_EQ(s->log(p.id)->last(), ProjectsStore::exitLine(15));
}

TEST_F(ProjectsStoreTest, StopAllSignalsEveryRunningTree)
{
    auto s = makeStore();
    const Project a = run(*s, "a", "echo up; sleep 60 & wait");
    const Project b = run(*s, "b", "echo up; exec sleep 60");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The trees are a reading taken at a moment, so each try takes a new one. The first
            // project has two processes, its shell and the sleep; the second has one, because of
            // exec.
            s->refreshPidTrees();
            return s->pidTrees().value(a.id).size() == 2 && s->log(b.id)->size() == 1;
        },
        10000));
    // Collected before the stop, as the store drops a run's tree when its exit is handled.
    const QSet<qint32> processes = s->pidTrees().value(a.id) + s->pidTrees().value(b.id);
    s->stopAll();
    // Both end long before their sleeps would, and nothing of either tree is left.
    ASSERT_TRUE(waitExit(*s, a));
    ASSERT_TRUE(waitExit(*s, b));
    for (qint32 pid : processes)
        EXPECT_TRUE(QTest::qWaitFor([&] { return ended(pid); }, 10000)) << pid;
}

// Held however this machine offers first, and in the process group with us
// as subreaper, the fallback of machines without cgroups.
TEST_F(ProjectsStoreTest, ARunShowsRunningWhileWhatItLeftLivesAndStopEndsThat)
{
    using Kind = Platform::RunContainment::Kind;
    struct Row {
        const char *name;
        QList<Kind> kinds;
        QString marker;
    };
    TestTable::forEach<Row>(
        {
            // Marked with this program's pid: another suite running beside
            // this one has sleeps of its own that are not ours to find or end.
            {"machine",
             {Kind::userScope, Kind::childCgroup, Kind::processGroup},
             QStringLiteral("303.%1121").arg(::getpid(), 7, 10, QLatin1Char('0'))},
            {"subreaper", {Kind::processGroup}, QStringLiteral("303.%1122").arg(::getpid(), 7, 10, QLatin1Char('0'))},
        },
        [&](const Row &row) {
            ProjectRunner::Options runs;
            runs.containment.kinds = row.kinds;
            auto s = makeStore(runs);
            // Runs on every way out of the row, a failed assertion included, so a sleep that Stop
            // did not reach does not outlive the test.
            const auto sweep = qScopeGuard([&] { MarkedProcesses::killAll(row.marker); });
            // The shell puts the sleep in the background, prints its line and ends, which leaves
            // the sleep as the run's one remaining process.
            const Project p = proj("leftover", "T", QDir::tempPath(), "sleep " + row.marker + " & echo started",
                                   Project::Kind::custom);
            // Looked at when the store says the run ended, by the run's id.
            std::optional<bool> leftWhenStopped;
            QObject::connect(s.get(), &ProjectsStore::runningChanged, [&] {
                // Keeps the first look only: the optional is empty until the run has left the
                // running set, and later signals do not overwrite it.
                if (!s->running().contains(p.id) && !leftWhenStopped)
                    leftWhenStopped = !sleepers(row.marker).isEmpty();
            });
            s->start(p);
            const qint32 shell = s->pids().value(p.id);
            QList<ChildProcesses::Live> left;
            // Both must hold before going on: the sleep is there and the shell is not, so whatever
            // keeps the run alive from here is the leftover.
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return !(left = sleepers(row.marker)).isEmpty() && ended(shell); }, 10000));
            // Its port would be the project's: the leftover is in the run's tree.
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    s->refreshPidTrees();
                    return s->pidTrees().value(p.id).contains(left[0].pid);
                },
                10000));
            EXPECT_TRUE(s->running().contains(p.id));
            s->stop(p);
            ASSERT_TRUE(waitExit(*s, p));
            // An empty optional does not equal false, so this also fails if the store never
            // reported the end of the run.
            EXPECT_EQ(leftWhenStopped, false);
            EXPECT_TRUE(ChildProcesses::ended(left[0]));
        });
}

TEST_F(ProjectsStoreTest, OutputWithoutLineBreaksStaysBounded)
{
    auto s = makeStore();
    // A hundred million characters with no line break. Cut at 65,536 they would make 1526 pieces,
    // which is under the 2000 lines a log keeps, so the line limit alone would not hold this down
    // and the character budget has to.
    const Project p = run(*s, "flood", "head -c 100000000 /dev/zero | tr '\\0' x");
    ASSERT_TRUE(waitExit(*s, p));
    const QStringList log = *s->log(p.id);
    qsizetype characters = 0;
    for (const QString &line : log) {
        ASSERT_LE(line.size(), 64 * 1024);
        characters += line.size();
    }
    EXPECT_LE(characters, ProjectsStore::logCharacterBudget);
    EXPECT_EQ(log.last(), ProjectsStore::exitLine(0));
}

TEST_F(ProjectsStoreTest, PortsUrlsAndClashes)
{
    auto s = makeStore();
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("app");
    Project p = proj("web", "g", dir.path() + "/app", "npm run dev");
    p.port = 3000;
    // Port 3000 is held by pid 4242, which belongs to no run of this store.
    const QList<Core::ListeningPort> foreign{{3000, 4242}};
    auto sample = [](qint32 pid, std::optional<QString> cwd) {
        Core::ProcessSample ps;
        ps.pid = pid;
        ps.cwd = cwd;
        return ps;
    };
    EXPECT_EQ(s->effectivePort(p, foreign), 3000);
    EXPECT_EQ(s->url(p, foreign), "http://localhost:3000");
    // A foreign listener clashes unless it works inside the project folder (links resolved).
    EXPECT_TRUE(s->portClash(p, foreign, {sample(4242, "/elsewhere")}));
    // With no sample for the listener its folder is unknown, and that counts as a clash.
    EXPECT_TRUE(s->portClash(p, foreign, {}));
    EXPECT_FALSE(s->portClash(p, foreign, {sample(4242, dir.path() + "/app/sub")}));
    // The folder name only begins like the project's: app2 is beside app, not inside it, so
    // comparing plain text prefixes would be wrong here.
    EXPECT_TRUE(s->portClash(p, foreign, {sample(4242, dir.path() + "/app2")}));
    QFile::link(dir.path() + "/app", dir.path() + "/link");
    Project viaLink = p;
    viaLink.cwd = dir.path() + "/link";
    // The project names the link and the process reports the real folder; they match because links
    // are resolved first.
    EXPECT_FALSE(s->portClash(viaLink, foreign, {sample(4242, QFileInfo(dir.path() + "/app").canonicalFilePath())}));
    EXPECT_FALSE(s->portClash(p, {{8080, 4242}}, {}));

    Project bad = p;
    // A url that cannot be used gives none at all; the port is not used in its place.
    bad.url = "not a url";
    EXPECT_EQ(s->url(bad, foreign), std::nullopt);
    Project none = proj("none", "g");
    EXPECT_EQ(s->url(none, {}), std::nullopt);

    // Running: the lowest port of its own tree wins and nothing clashes.
    const Project live = run(*s, "live", "exec sleep 60");
    // The copy keeps the id, so the store takes it for the running project, now with a port set.
    Project liveWithPort = live;
    liveWithPort.port = 3000;
    const qint32 pid = s->pids().value(live.id);
    // The run's own pid holds 5173 and 8080, so 5173 is used even though 3000 is lower and is the
    // project's set port: that one belongs to another process.
    const QList<Core::ListeningPort> own{{3000, 4242}, {5173, pid}, {8080, pid}};
    EXPECT_EQ(s->effectivePort(liveWithPort, own), 5173);
    EXPECT_EQ(s->url(liveWithPort, own), "http://localhost:5173");
    EXPECT_FALSE(s->portClash(liveWithPort, own, {}));
    s->stop(live);
    ASSERT_TRUE(waitExit(*s, live));
}

TEST_F(ProjectsStoreTest, CleanupIsLockedWhileAProjectBelowRuns)
{
    auto s = makeStore();
    QTemporaryDir dir;
    for (const char *d : {"a/app/web", "a/app2"})
        QDir(dir.path()).mkpath(d);
    const QString a = dir.path() + "/a";
    const Project web = proj("web", "g", a + "/app/web", "exec sleep 60", Project::Kind::custom);
    const Project app2 = proj("app2", "g", a + "/app2", "exec sleep 60", Project::Kind::custom);
    s->setCustom({web, app2});
    // Both projects are known but neither runs, and a known project alone does not lock a folder.
    EXPECT_FALSE(s->runsUnder(a + "/app"));
    s->start(web);
    EXPECT_TRUE(s->runsUnder(a + "/app"));
    EXPECT_TRUE(s->runsUnder(a + "/app/web"));
    EXPECT_TRUE(s->runsUnder(a));
    // The lock reaches the project's folder and those above it, not the ones below.
    EXPECT_FALSE(s->runsUnder(a + "/app/web/sub"));
    s->stop(web);
    // The first project counts as running until its exit is handled, so without this wait it would
    // still lock the folder checked next.
    ASSERT_TRUE(waitExit(*s, web));
    s->start(app2);
    // Now only app2 runs, and it does not lie below app although its path starts with the same
    // letters.
    EXPECT_FALSE(s->runsUnder(a + "/app"));
    s->stop(app2);
    ASSERT_TRUE(waitExit(*s, app2));
}

TEST_F(ProjectsStoreTest, TypedFoldersAreMadeAbsolute)
{
    struct Row {
        QString typed, expected;
    };
    // A lone tilde or one before a slash is the home folder. Any other name is taken relative to
    // home, so "~other" is a folder of that name and not another user's home. Dots, doubled
    // slashes and a trailing slash are cleaned away: "code/../web" becomes "/home/u/web".
    TestTable::forEach<Row>(
        {{"~", "/home/u"},
         {"~/code/", "/home/u/code"},
         {"code/../web", "/home/u/web"},
         {"/srv//x/.", "/srv/x"},
         {"~other", "/home/u/~other"}},
        [](const Row &r) { EXPECT_EQ(ProjectsStore::absoluteFolder(r.typed, "/home/u"), r.expected); });
}

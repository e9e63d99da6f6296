/*
 * Checks which processes count as left behind, and how they are labelled and sorted. Some
 * conditions rule a process out at once: a living parent, another user, a service job, a place
 * inside an application, or a name that is never an orphan. Of the rest, a known developer tool
 * counts wherever it runs, while another program counts only if its working directory lies under
 * home, outside Library, or under a project folder. The proc() helper builds a process that passes
 * the basic conditions, so each case changes just what it is about.
 */
#include "Core/OrphanDetector.h"
#include "common/Table.h"

using namespace Core;

namespace {

constexpr quint32 me = 1000;
constexpr qint32 serviceManager = 900;
const QString home = "/home/a";
const QSet<qint32> reapers{1, serviceManager};
const QSet<qint32> launchdJobs{50};

// The defaults describe a process of this user adopted by pid 1, with no known working directory.
// Without that directory only the tool rule can make it an orphan.
ProcessSample proc(qint32 pid, const QString &path, std::optional<QString> cwd = {}, qint32 ppid = 1)
{
    ProcessSample s;
    s.pid = pid;
    s.ppid = ppid;
    s.uid = me;
    // The name is the last part of the path, so the path given decides which name rules apply.
    s.name = path.section(u'/', -1);
    s.path = path;
    s.cwd = std::move(cwd);
    return s;
}

} // namespace

TEST(OrphanDetector, Rules)
{
    struct Row {
        const char *name;
        ProcessSample process;
        bool expected;
        QStringList roots = {"/srv/dev"};
    };
    ProcessSample otherUser = proc(10, "/usr/local/bin/node");
    otherUser.uid = 0;
    ProcessSample inBundle = proc(10, "/Applications/Code.app/Contents/Resources/node", "/home/a");
    // This path has no .app folder in it, so only bundleRoot marks the process as part of an
    // application.
    ProcessSample inDesktopApp = proc(10, "/opt/editor/resources/node", "/home/a");
    inDesktopApp.bundleRoot = "/opt/editor";
    // "runner" is not a known tool; the last path part of its first argument, vite, is what makes
    // it one.
    ProcessSample toolByArgument = proc(10, "/opt/bin/runner");
    toolByArgument.arguments = {"/usr/local/bin/vite", "--port", "5173"};
    ProcessSample toolInShell = proc(10, "/bin/sh");
    toolInShell.arguments = {"/usr/local/bin/vite"};

    // Folders are compared as text prefixes: "/srv/dev" also covers "/srv/developer", and an empty
    // folder covers every path. A row that omits the last field uses the default roots.
    TestTable::forEach<Row>(
        {
            {"system tool", proc(10, "/usr/bin/python3"), true},
            {"system non-tool", proc(10, "/usr/bin/ssh", "/home/a"), false},
            {"libexec non-tool", proc(10, "/usr/libexec/agentd", "/home/a"), false},
            {"adopted by the service manager", proc(10, "/usr/local/bin/node", {}, serviceManager), true},
            {"parent still alive", proc(10, "/usr/local/bin/node", {}, 901), false},
            {"another user's", otherUser, false},
            {"a service job", proc(50, "/usr/local/bin/node"), false},
            {"inside a bundle", inBundle, false},
            {"inside a desktop application", inDesktopApp, false},
            {"tool by first argument", toolByArgument, true},
            {"a shell is never an orphan, whatever it runs", toolInShell, false},
            {"shell", proc(10, "/home/a/bin/zsh", "/home/a"), false},
            {"agent", proc(10, "/usr/local/bin/ssh-agent", "/home/a"), false},
            {"never-orphan names are exact", proc(10, "/home/a/bin/Bash", "/home/a"), true},
            {"non-tool in home", proc(10, "/opt/bin/worker", "/home/a"), true},
            {"non-tool under home", proc(10, "/opt/bin/worker", "/home/a/src/app"), true},
            {"non-tool in home Library", proc(10, "/opt/bin/worker", "/home/a/Library/Caches"), false},
            {"home Library itself", proc(10, "/opt/bin/worker", "/home/a/Library"), false},
            {"non-tool without cwd", proc(10, "/opt/bin/worker"), false},
            {"non-tool in tmp", proc(10, "/opt/bin/worker", "/tmp"), false},
            {"project folder covers tmp", proc(10, "/opt/bin/worker", "/tmp/x"), true, {"/srv/dev", "/tmp"}},
            {"project prefix is plain text", proc(10, "/opt/bin/worker", "/srv/developer"), true},
            {"empty project folder covers all", proc(10, "/opt/bin/worker", "/var/lib/x"), true, {""}},
            {"home prefix is plain text", proc(10, "/opt/bin/worker", "/home/ab"), true},
        },
        [](const Row &r) {
            const auto orphans = OrphanDetector::detect({r.process}, me, launchdJobs, r.roots, home, reapers);
            EXPECT_EQ(orphans.size(), r.expected ? 1 : 0);
        });
}

TEST(OrphanDetector, OnlyTheGivenReapersAdopt)
{
    // The same process is tested three times with parent 900. Pid 1 in the set doesn't help it,
    // and an empty set adopts nothing.
    const auto node = proc(10, "/usr/local/bin/node", {}, serviceManager);
    EXPECT_EQ(OrphanDetector::detect({node}, me, {}, {}, home, {1}).size(), 0);
    EXPECT_EQ(OrphanDetector::detect({node}, me, {}, {}, home, {}).size(), 0);
    EXPECT_EQ(OrphanDetector::detect({node}, me, {}, {}, home, {serviceManager}).size(), 1);
}

TEST(OrphanDetector, LabelsWithTheLauncherAndSortsByFootprint)
{
    auto small = proc(11, "/usr/local/bin/node");
    small.footprint = 100;
    small.environment = {{"TERM_PROGRAM", "vscode"}};
    auto big = proc(12, "/usr/local/bin/python3");
    big.footprint = 5000;
    auto unknownA = proc(13, "/usr/local/bin/ruby");
    auto unknownB = proc(14, "/usr/local/bin/go");
    auto zero = proc(15, "/usr/local/bin/deno");
    zero.footprint = 0;
    // Its footprint is the largest, so it would lead the list if it were not filtered out.
    auto notOrphan = proc(16, "/usr/bin/ssh");
    notOrphan.footprint = 99999;

    const auto orphans =
        OrphanDetector::detect({unknownA, small, notOrphan, zero, big, unknownB}, me, launchdJobs, {}, home, reapers);

    QList<qint32> order;
    for (const Orphan &o : orphans)
        order.append(o.id());
    // Absent footprints count 0 and ties keep the input order.
    EXPECT_EQ(order, (QList<qint32>{12, 11, 13, 15, 14}));
    // With no environment to name a launcher, the label falls back to a closed terminal session.
    EXPECT_EQ(orphans[0], (Orphan{big, "Terminal session (closed)"}));
    EXPECT_EQ(orphans[1].leftBy, "VS Code");
}

TEST(OrphanDetector, NoSamplesNoOrphans)
{
    EXPECT_TRUE(OrphanDetector::detect({}, me, launchdJobs, {"/srv"}, home, reapers).isEmpty());
}

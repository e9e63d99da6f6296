#include "Core/ProcessGrouper.h"
#include "common/Table.h"

#include <QDebug>
#include <algorithm>
#include <functional>
#include <ostream>
#include <random>

namespace Core {
// Readable failure output for whole-group comparisons.
void PrintTo(const AppGroup &g, std::ostream *os)
{
    QString text;
    QDebug(&text).nospace() << "{key=" << g.key << " name=" << g.name << " bundleID=" << g.bundleID.value_or("-")
                            << " bundlePath=" << g.bundlePath.value_or("-") << " leader=" << g.leaderPID
                            << " pids=" << g.pids << " footprint=" << g.footprint << " cpu=" << g.cpuPercent
                            << " energy=" << g.energyPerSecond << " isApp=" << g.isApp
                            << " start=" << g.startTime.secondsSince1970 << "}";
    *os << text.toStdString();
}
} // namespace Core

using namespace Core;

namespace {

constexpr quint64 MB = 1'000'000;

ProcessSample proc(qint32 pid, qint32 ppid, const QString &path, std::optional<quint64> footprint = {},
                   double start = 0)
{
    ProcessSample s;
    s.pid = pid;
    s.ppid = ppid;
    s.uid = 501;
    s.name = path.section(u'/', -1);
    s.path = path;
    s.footprint = footprint;
    s.startTime = Date{start};
    return s;
}

AppDescriptor app(qint32 pid, const QString &name, std::optional<QString> bundlePath,
                  std::optional<QString> bundleID = {})
{
    return AppDescriptor{pid, std::move(bundleID), name, std::move(bundlePath), false};
}

QList<AppGroup> group(const QList<ProcessSample> &samples, const QList<AppDescriptor> &apps = {})
{
    return ProcessGrouper::group(samples, apps, {}, {});
}

const AppGroup *withKey(const QList<AppGroup> &groups, const QString &key)
{
    for (const AppGroup &g : groups) {
        if (g.key == key)
            return &g;
    }
    return nullptr;
}

const QString mailBundle = "/Applications/Mail.app";
const QString mailExe = mailBundle + "/Contents/MacOS/Mail";
const QString mailHelper = mailBundle + "/Contents/Frameworks/Helper.app/Contents/MacOS/Helper";
const QString terminalBundle = "/Applications/Utilities/Terminal.app";

} // namespace

TEST(ProcessGrouper, EmptySamplesGiveNoGroups) { EXPECT_TRUE(group({}, {app(100, "Mail", mailBundle)}).isEmpty()); }

// Helpers climb to their application, a launchd-started helper of the same
// bundle is merged in, a shell counts under its terminal, a server started
// from it stands alone and shares its group with every process of the same
// executable; the kernel and applications without a sample form no group.
TEST(ProcessGrouper, DesktopSession)
{
    auto server = proc(302, 301, "/usr/local/bin/node", 500 * MB, 40);
    server.arguments = {"node", "server.js"};
    const QList<ProcessSample> samples{
        proc(0, 0, "", 999 * MB),
        proc(1, 0, "/sbin/launchd"),
        proc(100, 1, mailExe, 100 * MB, 10),
        proc(101, 100, mailBundle + "/Contents/XPCServices/Web.xpc/Contents/MacOS/Web", 20 * MB, 11),
        proc(102, 101, mailHelper, 30 * MB, 12),
        proc(200, 1, mailHelper, 40 * MB, 13),
        proc(300, 1, terminalBundle + "/Contents/MacOS/Terminal", 50 * MB, 20),
        proc(301, 300, "/bin/zsh", 5 * MB, 21),
        server,
        proc(303, 1, "/usr/local/bin/node", 70 * MB, 50),
    };
    const QList<AppDescriptor> apps{
        app(999, "Gone", "/Applications/Gone.app"),
        app(100, "Mail", mailBundle, "com.example.mail"),
        app(300, "Terminal", terminalBundle, "com.example.Terminal"),
    };
    const QHash<qint32, double> cpu{{100, 1.5}, {101, 2.0}, {200, 0.5}, {302, 30.0}, {0, 99.0}};
    const QHash<qint32, double> energy{{100, 10.0}, {102, 5.0}};

    const QList<AppGroup> expected{
        {"/usr/local/bin/node",
         "node",
         {},
         {},
         302,
         {302, 303},
         570 * MB,
         30.0,
         0.0,
         false,
         Date{40},
         {Date{40}, Date{50}},
         {}},
        {mailBundle,
         "Mail",
         "com.example.mail",
         mailBundle,
         100,
         {100, 101, 102, 200},
         190 * MB,
         4.0,
         15.0,
         true,
         Date{10},
         {Date{10}, Date{11}, Date{12}, Date{13}},
         {}},
        {terminalBundle,
         "Terminal",
         "com.example.Terminal",
         terminalBundle,
         300,
         {300, 301},
         55 * MB,
         0.0,
         0.0,
         true,
         Date{20},
         {Date{20}, Date{21}},
         {}},
        {"/sbin/launchd", "launchd", {}, {}, 1, {1}, 0, 0.0, 0.0, false, Date{0}, {Date{0}}, {}},
    };
    EXPECT_EQ(ProcessGrouper::group(samples, apps, cpu, energy), expected);
}

// Two first-pass groups of one bundle: the application's (100 MB) and a
// launchd-started helper's (300 MB). Whichever the merge starts from, the
// application's process, name and start time stand for the result.
TEST(ProcessGrouper, MergeKeepsTheApplicationAsLeader)
{
    const QString bundle = "/Applications/Foo.app";
    struct Row {
        const char *name;
        qint32 appPid;
        qint32 helperPid;
    };
    TestTable::forEach<Row>(
        {{"helper merged into the application", 100, 200}, {"application merged into the helper", 200, 100}},
        [&](const Row &r) {
            const auto groups = group({proc(r.appPid, 1, bundle + "/Contents/MacOS/Foo", 100 * MB, 7),
                                       proc(r.helperPid, 1, bundle + "/Contents/MacOS/FooHelper", 300 * MB, 3)},
                                      {app(r.appPid, "Foo Display", bundle)});
            ASSERT_EQ(groups.size(), 1);
            const AppGroup &g = groups[0];
            EXPECT_EQ(g.leaderPID, r.appPid);
            EXPECT_EQ(g.name, "Foo Display");
            EXPECT_EQ(g.startTime, Date{7});
            EXPECT_TRUE(g.isApp);
            EXPECT_EQ(g.key, bundle);
            EXPECT_EQ(g.footprint, 400 * MB);
            EXPECT_EQ(g.pids, (QList<qint32>{100, 200}));
            // Each member's own start time, in the order of the pids.
            EXPECT_EQ(g.startTimes, (r.appPid == 100 ? QList<Date>{Date{7}, Date{3}} : QList<Date>{Date{3}, Date{7}}));
        });
}

// Two application processes of one bundle: the one merged in takes the lead
// only when it holds more than half of the combined footprint (rounded down),
// but its name and, when the group has none, its bundle identifier always pass.
TEST(ProcessGrouper, MergeOfTwoApplicationsFollowsTheLargerHalf)
{
    const QString bundle = "/Applications/Two.app";
    struct Row {
        const char *name;
        quint64 first;
        quint64 second;
        std::optional<QString> firstID;
        qint32 expectedLeader;
        std::optional<QString> expectedID;
    };
    TestTable::forEach<Row>(
        {
            {"equal halves", 100, 100, "id.one", 10, "id.one"},
            {"one byte more", 100, 101, "id.one", 20, "id.one"},
            {"smaller", 100, 99, {}, 10, "id.two"},
            {"odd total rounds down", 1, 2, {}, 20, "id.two"},
            {"both empty", 0, 0, "id.one", 10, "id.one"},
        },
        [&](const Row &r) {
            const auto groups = group({proc(10, 1, bundle + "/Contents/MacOS/Two", r.first, 1),
                                       proc(20, 1, bundle + "/Contents/MacOS/Two", r.second, 2)},
                                      {app(10, "One", bundle, r.firstID), app(20, "Two", bundle, "id.two")});
            ASSERT_EQ(groups.size(), 1);
            EXPECT_EQ(groups[0].leaderPID, r.expectedLeader);
            EXPECT_EQ(groups[0].startTime, Date{double(r.expectedLeader / 10)});
            EXPECT_EQ(groups[0].name, "Two");
            EXPECT_EQ(groups[0].bundleID, r.expectedID);
        });
}

// Chains of processes in one bundle, each the child of the next, none an
// application, listed deepest first. A walk gives up after 32 moves and the
// process it started from leads; the rest of the chain forms a second group
// with the same key, merged into the first. A chain of 32 is walked to its top.
TEST(ProcessGrouper, DeepBundleChainStopsAfterThirtyTwoMoves)
{
    const QString exe = "/Applications/Big.app/Contents/MacOS/Worker";
    struct Row {
        qint32 name; // the chain's length
        qint32 expectedLeader;
    };
    TestTable::forEach<Row>({{32, 131}, {33, 100}, {40, 100}}, [&](const Row &r) {
        QList<ProcessSample> samples;
        QList<qint32> all;
        const qint32 top = 100 + r.name - 1;
        for (qint32 pid = 100; pid <= top; ++pid) {
            samples.append(proc(pid, pid == top ? 1 : pid + 1, exe, 1 * MB));
            all.append(pid);
        }
        const auto groups = group(samples);
        ASSERT_EQ(groups.size(), 1);
        EXPECT_EQ(groups[0].leaderPID, r.expectedLeader);
        EXPECT_EQ(groups[0].pids, all);
        EXPECT_EQ(groups[0].footprint, quint64(r.name) * MB);
        EXPECT_EQ(groups[0].name, "Big");
        EXPECT_TRUE(groups[0].isApp);

        // Listed from the top instead, every process finds the top of the chain.
        std::reverse(samples.begin(), samples.end());
        const auto fromTop = group(samples);
        ASSERT_EQ(fromTop.size(), 1);
        EXPECT_EQ(fromTop[0].leaderPID, top);
    });
}

// Where each process lands: pid to the leader of its final group.
TEST(ProcessGrouper, Leaders)
{
    const QString foo = "/Applications/Foo.app";
    const QString bar = "/Applications/Bar.app";
    auto editorNode = proc(501, 500, "/Applications/Code.app/Contents/Resources/app/node");
    editorNode.arguments = {"node", "server.js"};
    auto desktopApp = proc(700, 1, "/opt/editor/bin/editor");
    auto desktopHelper = proc(701, 700, "/opt/editor/bin/helper");
    desktopHelper.bundleRoot = "/opt/editor";

    struct Row {
        const char *name;
        QList<ProcessSample> samples;
        QList<AppDescriptor> apps;
        QHash<qint32, qint32> expected; // pid -> leader
    };
    TestTable::forEach<Row>(
        {
            {"a tool inside an editor's bundle climbs to the editor",
             {proc(500, 1, "/Applications/Code.app/Contents/MacOS/Code"), editorNode},
             {app(500, "Code", "/Applications/Code.app")},
             {{500, 500}, {501, 500}}},
            {"a launchd child outside any bundle leads itself", {proc(40, 1, "/usr/local/bin/worker")}, {}, {{40, 40}}},
            {"no climbing into a plain parent",
             {proc(50, 1, "/bin/bash"), proc(51, 50, "/usr/bin/cat")},
             {},
             {{50, 50}, {51, 51}}},
            {"a plain child of a bundle helper climbs through it",
             {proc(100, 1, foo + "/Contents/MacOS/Foo"), proc(101, 100, foo + "/Contents/MacOS/Helper"),
              proc(102, 101, "/usr/bin/git")},
             {app(100, "Foo", foo)},
             {{100, 100}, {101, 100}, {102, 100}}},
            {"a bundle process stops at another bundle",
             {proc(100, 1, foo + "/Contents/MacOS/Foo"), proc(201, 100, bar + "/Contents/MacOS/Bar")},
             {app(100, "Foo", foo)},
             {{100, 100}, {201, 201}}},
            {"a bundle process stops at a parent outside it",
             {proc(60, 1, "/bin/launcher"), proc(61, 60, foo + "/Contents/MacOS/Foo")},
             {},
             {{60, 60}, {61, 61}}},
            {"a loop inside a bundle ends the walk",
             {proc(301, 302, foo + "/Contents/MacOS/A"), proc(302, 301, foo + "/Contents/MacOS/B")},
             {},
             {{301, 302}, {302, 302}}},
            {"its own parent",
             {proc(400, 400, "/opt/x"), proc(401, 401, foo + "/Contents/MacOS/Foo")},
             {},
             {{400, 400}, {401, 401}}},
            {"nothing outside a bundle climbs to pid 1, even were it an application",
             {proc(1, 0, "/sbin/init"), proc(70, 1, "/usr/bin/worker")},
             {app(1, "Init", std::nullopt)},
             {{1, 1}, {70, 70}}},
            {"the kernel's children lead themselves",
             {proc(0, 0, ""), proc(5, 0, "/sbin/init"), proc(-3, 5, "/bin/odd")},
             {},
             {{5, 5}}},
            {"an application leads even when its parent is one",
             {proc(800, 1, foo + "/Contents/MacOS/Foo"), proc(801, 800, foo + "/Contents/MacOS/Foo")},
             {app(800, "Foo", foo), app(801, "Foo 2", foo)},
             {{800, 800}, {801, 800}}}, // two first-pass groups, merged by bundle
            {"desktop application helpers merge by the application's folder",
             {desktopApp, desktopHelper},
             {app(700, "Editor", "/opt/editor")},
             {{700, 700}, {701, 700}}},
        },
        [](const Row &r) {
            QHash<qint32, qint32> actual;
            for (const AppGroup &g : group(r.samples, r.apps)) {
                for (qint32 pid : g.pids)
                    actual.insert(pid, g.leaderPID);
            }
            EXPECT_EQ(actual, r.expected);
        });
}

TEST(ProcessGrouper, NamesAndKeys)
{
    auto rooted = proc(20, 1, "/opt/Some Tool/bin/run");
    rooted.bundleRoot = "/opt/Some Tool";
    const auto groups = group(
        {
            proc(10, 1, "/Applications/Foo.app/Contents/MacOS/foo"),
            rooted,
            proc(30, 1, "/usr/local/bin/worker"),
            proc(40, 1, "/opt/x/bin/editor"),
            proc(50, 1, ""),
            proc(60, 1, QString::fromUtf8("/tmp/a\nb\u202Ec")),
            proc(70, 1, "/opt/y/bin/viewer"),
        },
        {app(40, "Editor", std::nullopt, "org.example.editor"),
         app(70, QString::fromUtf8("View\u2066er\u0085"), std::nullopt, "org.example.viewer")});
    struct Row {
        const char *name; // the key
        const char *groupName;
        bool isApp;
    };
    TestTable::forEach<Row>(
        {
            {"/Applications/Foo.app", "Foo", true},
            {"/opt/Some Tool", "Some Tool", true},
            {"/usr/local/bin/worker", "worker", false},
            {"/opt/x/bin/editor", "Editor", true}, // an application without a bundle path
            {"", "", false},                       // an unreadable path keys by the empty text
            // Process and desktop-entry names are shown with their control characters escaped.
            {"/tmp/a\nb\u202Ec", "a\\nb\\u202Ec", false},
            {"/opt/y/bin/viewer", "View\\u2066er\\u0085", true},
        },
        [&](const Row &r) {
            const AppGroup *g = withKey(groups, r.name);
            ASSERT_NE(g, nullptr);
            EXPECT_EQ(g->name, r.groupName);
            EXPECT_EQ(g->isApp, r.isApp);
            EXPECT_EQ(g->bundlePath.has_value(),
                      QString(r.name).startsWith("/Applications") || QString(r.name).startsWith("/opt/Some"));
        });
}

// Groups the grouping keeps apart but that share a name are shown with what
// tells them apart; a name of its own is shown alone.
TEST(ProcessGrouper, SameNamesAreToldApartByFolderElsePid)
{
    auto renamed = [](qint32 pid, const QString &path, const QString &name) {
        ProcessSample s = proc(pid, 1, path);
        s.name = name;
        return s;
    };
    const auto groups = group({
        proc(10, 1, "/usr/lib/gcc/x86_64-linux-gnu/12/cc1plus"),
        proc(11, 1, "/usr/lib/gcc/x86_64-linux-gnu/13/cc1plus"),
        proc(12, 1, "/usr/lib/gcc/x86_64-linux-gnu/13/cc1plus"), // same executable: one group
        proc(20, 1, "/a/build/bin/tool"),
        proc(21, 1, "/b/build/bin/tool"),
        renamed(30, "/opt/bin/one", "worker"),
        renamed(31, "/opt/bin/two", "worker"),
        proc(40, 1, "/usr/bin/make"),
    });
    struct Row {
        const char *name; // the key
        const char *shown;
    };
    TestTable::forEach<Row>(
        {
            {"/usr/lib/gcc/x86_64-linux-gnu/12/cc1plus", "cc1plus (\u2026/12)"},
            {"/usr/lib/gcc/x86_64-linux-gnu/13/cc1plus", "cc1plus (\u2026/13)"},
            {"/a/build/bin/tool", "tool (/a/build/bin)"},
            {"/b/build/bin/tool", "tool (/b/build/bin)"},
            {"/opt/bin/one", "worker (pid 30)"}, // one folder: only the pids differ
            {"/opt/bin/two", "worker (pid 31)"},
            {"/usr/bin/make", "make"},
        },
        [&](const Row &r) {
            const AppGroup *g = withKey(groups, r.name);
            ASSERT_NE(g, nullptr);
            EXPECT_EQ(g->shownName(), QString::fromUtf8(r.shown));
        });
    EXPECT_EQ(groups.size(), 7);
}

TEST(ProcessGrouper, DuplicatePidsCountTwice)
{
    auto first = proc(600, 1, "/usr/local/bin/node", 10);
    auto second = proc(600, 1, "/usr/local/bin/node", 20);
    const auto groups = ProcessGrouper::group({first, second}, {}, {{600, 2.5}}, {});
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups[0].pids, (QList<qint32>{600, 600}));
    EXPECT_EQ(groups[0].footprint, 30u);
    EXPECT_DOUBLE_EQ(groups[0].cpuPercent, 5.0);
}

TEST(ProcessGrouper, SortedByFootprintLargestFirst)
{
    QList<ProcessSample> samples;
    for (qint32 pid = 1; pid <= 20; ++pid)
        samples.append(proc(pid + 10, 1, QStringLiteral("/opt/bin/t%1").arg(pid), quint64((pid * 7) % 11) * MB));
    const auto groups = group(samples);
    ASSERT_EQ(groups.size(), 20);
    for (qsizetype i = 1; i < groups.size(); ++i)
        EXPECT_GE(groups[i - 1].footprint, groups[i].footprint);
}

// The memo groups pass after pass exactly as group() does. Figures alone
// (memory, CPU, start time) reuse the last grouping, even when they move the
// lead between two application processes of one bundle; anything the parent
// walk reads (a process coming or going, its parent, executable or arguments)
// works the grouping out again for what it touches, and a change of the
// applications works it out from nothing.
TEST(ProcessGrouper, MemoFollowsEveryChangeAndReusesTheGroupingOnlyForFigures)
{
    const QString bundle = "/Applications/Two.app";
    QList<ProcessSample> samples{
        proc(1, 0, "/sbin/launchd"),
        proc(10, 1, bundle + "/Contents/MacOS/Two", 100 * MB, 1),
        proc(20, 1, bundle + "/Contents/MacOS/Two", 50 * MB, 2),
        proc(21, 20, bundle + "/Contents/MacOS/Helper", 5 * MB, 3),
        proc(30, 1, terminalBundle + "/Contents/MacOS/Terminal", 50 * MB, 4),
        proc(31, 30, "/bin/zsh", 5 * MB, 5),
        proc(32, 31, "/usr/bin/python3", 70 * MB, 6),
    };
    QList<AppDescriptor> apps{app(10, "One", bundle), app(20, "Two", bundle), app(30, "Terminal", terminalBundle)};
    QHash<qint32, double> cpu{{10, 1.0}, {32, 3.0}};

    struct Step {
        const char *name;
        std::function<void()> change;
        int plans;
        int patches;
    };
    const QList<Step> steps{
        {"first pass", [] {}, 1, 0},
        {"same processes", [] {}, 1, 0},
        {"figures move the lead to the other application process",
         [&] {
             samples[1].footprint = 10 * MB;
             samples[2].footprint = 300 * MB;
             samples[6].startTime = Date{60};
             cpu = {{20, 7.5}, {31, 0.5}};
         },
         1, 0},
        {"a process's arguments change",
         [&] {
             samples[6].arguments = {"python3", "-m", "http.server"};
         },
         1, 1},
        {"a parent changes", [&] { samples[6].ppid = 1; }, 1, 2},
        {"an executable changes", [&] { samples[6].path = "/usr/bin/node"; }, 1, 3},
        // What a process's own texts say (a tool, a bundle) follows them.
        {"a shell execs a tool", [&] { samples[5].path = "/usr/bin/node"; }, 1, 4},
        {"a tool takes an application's root", [&] { samples[6].bundleRoot = "/opt/Editor"; }, 1, 5},
        {"a process ends", [&] { samples.removeAt(3); }, 1, 6},
        {"a process starts", [&] { samples.append(proc(40, 1, "/usr/bin/node", 1 * MB, 9)); }, 1, 7},
        {"the applications change", [&] { apps.removeAt(0); }, 2, 7},
        {"same again", [] {}, 2, 7},
    };
    ProcessGrouper::Memo memo;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        EXPECT_EQ(memo.group(samples, apps, cpu, {}), ProcessGrouper::group(samples, apps, cpu, {}));
        EXPECT_EQ(memo.plansMade(), step.plans);
        EXPECT_EQ(memo.patchesMade(), step.patches);
    }
    const auto groups = memo.group(samples, apps, cpu, {});
    const AppGroup *two = withKey(groups, bundle);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->leaderPID, 20); // the lead moved with the figures
}

// Pass after pass through a build's churn the memo groups exactly as group()
// does: processes start under any parent and end (their children left with
// a parent that is gone), pids are taken again by other programs, parents
// change, programs exec others, applications start; for a while a loop of
// parents stands in the table and a chain grows until it is too deep to
// walk, and one pass lists the table out of pid order. Most passes are
// worked out from what changed alone.
TEST(ProcessGrouper, MemoGroupsAsAFullGroupingThroughChurn)
{
    const QString mail = mailBundle;
    const QStringList programs{mailExe,
                               mailHelper,
                               terminalBundle + "/Contents/MacOS/Terminal",
                               "/bin/zsh",
                               "/usr/bin/node",
                               "/usr/bin/python3",
                               "/usr/bin/cc1plus",
                               "/usr/bin/sleep",
                               "/opt/editor/bin/editor",
                               "/usr/libexec/daemon"};
    std::mt19937 rng(7);
    const auto pick = [&rng](qsizetype n) {
        return qsizetype(std::uniform_int_distribution<qsizetype>(0, n - 1)(rng));
    };
    QList<ProcessSample> samples{proc(1, 0, "/sbin/init")};
    QList<AppDescriptor> apps;
    qint32 nextPid = 2;
    const auto start = [&](qint32 pid) {
        const ProcessSample &parent = samples[pick(samples.size())];
        auto p = proc(pid, pick(3) == 0 ? 1 : parent.pid, programs[pick(programs.size())], quint64(pick(100)) * MB);
        if (p.path.startsWith(u"/opt/editor"))
            p.bundleRoot = "/opt/editor";
        if (pick(3) == 0)
            p.arguments = {p.name, "server.js"};
        samples.append(p);
    };
    const auto inPidOrder = [&] {
        std::sort(samples.begin(), samples.end(), [](const auto &a, const auto &b) { return a.pid < b.pid; });
    };
    for (int i = 0; i < 150; ++i)
        start(nextPid++);
    inPidOrder();
    apps << app(samples[5].pid, "Mail", mail, "id.mail") << app(samples[9].pid, "Terminal", terminalBundle);

    const QString deep = "/Applications/Deep.app/Contents/MacOS/Worker";
    ProcessGrouper::Memo memo;
    for (int pass = 0; pass < 300; ++pass) {
        SCOPED_TRACE(pass);
        for (int k = pick(4); k > 0; --k) {
            const qsizetype at = 1 + pick(samples.size() - 1);
            switch (pick(6)) {
            case 0: start(nextPid++); break;
            case 1: samples.removeAt(at); break;
            case 2: { // the pid taken again by another program
                const qint32 pid = samples[at].pid;
                samples.removeAt(at);
                start(pid);
                break;
            }
            case 3: samples[at].ppid = samples[pick(samples.size())].pid; break;
            case 4: samples[at].path = programs[pick(programs.size())]; break;
            default: samples[at].footprint = quint64(pick(100)) * MB; break;
            }
        }
        if (pass == 100) // an application starts
            apps << app(samples[20].pid, "Editor", "/opt/editor");
        if (pass == 140) // a loop of parents, for a few passes
            samples << proc(6000, 6001, deep) << proc(6001, 6000, deep);
        if (pass == 145)
            samples.removeIf([](const ProcessSample &p) { return p.pid >= 6000; });
        if (pass >= 150 && pass < 200) { // a chain that grows too deep to walk, deepest first by pid
            const qint32 top = 9000, bottom = top - 2 * (pass - 150);
            samples << proc(bottom - 1, bottom, deep) << proc(bottom - 2, bottom - 1, deep);
            if (pass == 150)
                samples << proc(top, 1, deep);
        }
        if (pass == 200)
            samples.removeIf([](const ProcessSample &p) { return p.pid >= 5000; });
        inPidOrder();
        if (pass == 250)
            std::reverse(samples.begin(), samples.end());
        const QHash<qint32, double> cpu{{samples[pick(samples.size())].pid, 1.5}};
        ASSERT_EQ(memo.group(samples, apps, cpu, {}), ProcessGrouper::group(samples, apps, cpu, {}));
    }
    EXPECT_GT(memo.patchesMade(), 100); // the path under test was taken
}

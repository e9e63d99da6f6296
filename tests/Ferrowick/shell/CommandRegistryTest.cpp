/*
 * Checks the command list that CommandRegistry::commands builds from the model and the window
 * state. A test puts a hand-made machine snapshot into the shared model, asks for the list, and
 * compares ids, texts and flags, or calls a command's perform and looks at the effect. Expected
 * ids are mostly written with around(), which sets the part that depends on the snapshot between
 * the fixed commands. The list describes the snapshot it was built from, so tests ask for a new
 * one after changing the model. Two tests go as far as a stopped shell process and look whether a
 * termination signal is pending on it.
 */
#include "Ferrowick/shell/CommandRegistry.h"
#include "Ferrowick/model/PassFeed.h"
#include "Ferrowick/shell/FeatureCatalog.h"

#include "Core/ByteCount.h"
#include "Ferrowick/features/localhost/LocalhostStore.h"
#include "Ferrowick/features/localhost/ui/LocalhostFeature.h"
#include "Ferrowick/model/ListeningPorts.h"
#include "ModelBuilders.h"
#include "PassBuilders.h"
#include "Platform/desktop/Symbols.h"
#include "SharedModel.h"
#include "SharedWindow.h"
#include "StoppedShell.h"
#include "common/Table.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace {

// 64 bits wide, so 2048 * kMiB gives 2147483648, which would overflow a 32-bit int.
constexpr quint64 kMiB = 1024 * 1024;

// The key, not the name, ends up in the command ids: group("Slack", ...) gives "quit./opt/Slack".
// No pids are set, so a test that links a port to a group adds them itself.
Core::AppGroup group(const QString &name, quint64 footprint)
{
    Core::AppGroup g;
    g.key = QStringLiteral("/opt/") + name;
    g.name = name;
    g.footprint = footprint;
    return g;
}

// The start time can stay at its default where a test reads only texts. A test that performs the
// command must give the process's own start time, or the process is spared.
Core::Orphan orphan(qint32 pid, const QString &name, Core::Date start = {})
{
    Core::Orphan o;
    o.process.pid = pid;
    o.process.name = name;
    o.process.startTime = start;
    return o;
}

// Keeps the order and any duplicates, so comparing two id lists also checks order and count.
QStringList ids(const QList<PaletteCommand> &commands)
{
    QStringList out;
    for (const PaletteCommand &c : commands)
        out << c.id;
    return out;
}

// Returns a pointer into the caller's list, valid only while that list lives unchanged. It is
// nullptr when no id matches, and the first match if several do.
const PaletteCommand *find(const QList<PaletteCommand> &commands, const QString &id)
{
    for (const PaletteCommand &c : commands) {
        if (c.id == id)
            return &c;
    }
    return nullptr;
}

// The order counts: tests index into the list on the strength of these nine ids, with guardTab at
// 8 and the first snapshot command at 9.
QStringList pageIDs()
{
    return {"go.overview", "go.memory", "go.vitals",  "go.localhost", "go.projects",
            "go.docker",   "go.clean",  "go.history", "go.guardTab"};
}

// The cleaner's commands while no cache has been measured.
QStringList cleanIDs()
{
    return {"clean.measure",       "cleanmode.Large Files", "cleanmode.Duplicates",  "cleanmode.Old Downloads",
            "cleanmode.Leftovers", "cleanmode.Startup",     "cleanmode.Storage Map", "cleanmode.Uninstaller"};
}

// The pages, then `middle`, then the cleaner's commands, Meeting Mode, the add-folder command and settings.
QStringList around(const QStringList &middle)
{
    // An empty middle gives 9 + 8 + 3 = 20 ids.
    return pageIDs() + middle + cleanIDs() + QStringList{"meeting", "folder", "settings"};
}

// Each test starts from the model's empty snapshot and leaves it so.
class CommandRegistryTest : public SharedModelTest {
protected:
    // Replaces the whole snapshot, not just its groups: orphans and processes set before are gone,
    // because the Machine starts out empty.
    void setGroups(const QList<Core::AppGroup> &groups)
    {
        Machine s;
        s.groups = groups;
        setMachine(model().passes(), s);
    }
};

} // namespace

// With nothing heavy, orphaned or listening, the list is the fixed one: the
// pages, the cleaner's tools and settings.
TEST_F(CommandRegistryTest, EmptyStateIsThePagesThenSettings)
{
    const QList<PaletteCommand> list = CommandRegistry::commands(model(), sharedWindowState());
    EXPECT_EQ(ids(list), around({}));

    const PaletteCommand &first = list.first();
    EXPECT_EQ(first.title, "Go to Overview");
    EXPECT_EQ(first.subtitle, "Ctrl+1");
    EXPECT_EQ(first.symbol, "gauge.with.dots.needle.33percent");
    EXPECT_EQ(first.group, "Navigate");
    EXPECT_FALSE(first.destructive);
    // The shortcut number is the index plus one, so the last of the nine pages, at index 8, has
    // Ctrl+9.
    EXPECT_EQ(list[8].title, "Go to Guard");
    EXPECT_EQ(list[8].subtitle, "Ctrl+9");
    EXPECT_EQ(list[8].symbol, "shield.lefthalf.filled");
    const QList<FeatureUi::Page> &pages = model().get<FeatureCatalog>().pages();
    // Must stop the test on a mismatch, since the loop below indexes both lists up to 8.
    ASSERT_EQ(pages.size(), 9);
    for (qsizetype i = 0; i < 9; ++i) {
        EXPECT_EQ(list[i].id, "go." + pages[i].section.rawValue());
        EXPECT_EQ(list[i].title, "Go to " + pages[i].title);
        EXPECT_EQ(list[i].symbol, pages[i].symbol);
    }

    const PaletteCommand &settings = list.last();
    EXPECT_EQ(settings.title, "Open Settings");
    EXPECT_EQ(settings.subtitle, "Ctrl+,");
    EXPECT_EQ(settings.symbol, "gear");
    EXPECT_EQ(settings.group, "App");
    EXPECT_FALSE(settings.destructive);
    // The searchable text is title, subtitle and group joined by spaces; the id and the symbol are
    // not in it.
    EXPECT_EQ(settings.searchText(), "Open Settings Ctrl+, App");
}

TEST_F(CommandRegistryTest, PageCommandsSelectTheirSection)
{
    // The selection is shared window state, so it is set to a page that neither command below
    // selects. Otherwise a command that did nothing could pass.
    sharedWindowState().setSelection(Section::overview);
    const QList<PaletteCommand> list = CommandRegistry::commands(model(), sharedWindowState());
    find(list, "go.history")->perform();
    EXPECT_EQ(sharedWindowState().selection(), Section::history);
    find(list, "go.guardTab")->perform();
    EXPECT_EQ(sharedWindowState().selection(), Section::guardTab);
}

TEST_F(CommandRegistryTest, HeavyAppsStartAboveFiftyMebibytes)
{
    struct Row {
        const char *name;
        quint64 footprint;
        bool offered;
    };
    // The limit is exclusive: 50 * 1048576 = 52428800 bytes is not offered, 52428801 is.
    TestTable::forEach<Row>({{"exactly 50 MiB", 52428800, false},
                             {"one byte more", 52428801, true},
                             {"well below", 10 * kMiB, false},
                             {"2 GiB", 2048 * kMiB, true}},
                            [&](const Row &row) {
                                setGroups({group("Slack", row.footprint)});
                                const QList<PaletteCommand> list =
                                    CommandRegistry::commands(model(), sharedWindowState());
                                if (!row.offered) {
                                    EXPECT_EQ(ids(list), around({}));
                                    // Leaves the lambda for this row only; the table goes on with
                                    // the next one.
                                    return;
                                }
                                EXPECT_EQ(ids(list), around({"quit./opt/Slack", "force./opt/Slack"}));
                                // The nine pages take indexes 0 to 8, so the single app's two
                                // commands stand at 9 and 10.
                                const PaletteCommand &quit = list[9], &force = list[10];
                                const QString size = Core::ByteCount::memory(row.footprint);
                                EXPECT_EQ(quit.title, "Quit Slack");
                                EXPECT_EQ(quit.subtitle, size);
                                EXPECT_EQ(quit.symbol, "xmark.circle");
                                EXPECT_EQ(quit.group, "Apps");
                                EXPECT_FALSE(quit.destructive);
                                EXPECT_EQ(force.title, "Force Quit Slack");
                                EXPECT_EQ(force.subtitle, size);
                                EXPECT_EQ(force.symbol, "bolt.circle");
                                EXPECT_EQ(force.group, "Apps");
                                EXPECT_TRUE(force.destructive);
                            });
    // The memory style of byte counts.
    setGroups({group("Slack", 2048 * kMiB)});
    // 2048 MiB reads as "2 GB", so the units are powers of 1024; counted in powers of 1000 it
    // would be about 2.15.
    EXPECT_EQ(CommandRegistry::commands(model(), sharedWindowState())[9].subtitle, "2 GB");
}

TEST_F(CommandRegistryTest, OnlyTheFirstThirtyGroupsAreExamined)
{
    QList<Core::AppGroup> groups;
    // Even the last group, App30 with 400 - 30 = 370 MiB, is well above the limit, so its position
    // alone can keep it out.
    for (int i = 0; i < 31; ++i)
        groups << group(QStringLiteral("App%1").arg(i), (400 - i) * kMiB);
    setGroups(groups);
    QList<PaletteCommand> list = CommandRegistry::commands(model(), sharedWindowState());
    // Thirty groups with two commands each, quit and force quit, add 60 to the fixed ones.
    EXPECT_EQ(list.size(), around({}).size() + 60);
    EXPECT_EQ(list[9].id, "quit./opt/App0");
    // App29 is the thirtieth group: its quit command is at 9 + 2 * 29 = 67 and its force quit
    // right after it.
    EXPECT_EQ(list[68].id, "force./opt/App29");
    EXPECT_EQ(find(list, "quit./opt/App30"), nullptr);

    // A heavy group past the thirtieth is not looked at, even after light ones.
    groups.clear();
    for (int i = 0; i < 30; ++i)
        groups << group(QStringLiteral("Light%1").arg(i), 40 * kMiB);
    // Index 30, just past the cut. The light groups yield no commands yet still use up the thirty
    // places, so the cut counts groups looked at, not groups offered, and comes before any
    // ordering by size.
    groups << group("Heavy", 900 * kMiB);
    setGroups(groups);
    list = CommandRegistry::commands(model(), sharedWindowState());
    EXPECT_EQ(ids(list), around({}));
}

TEST_F(CommandRegistryTest, OrphanCommandCountsAllAndNamesThree)
{
    Machine s;
    // At 60 MiB this app is offered, which lets the id check show that the orphan command comes
    // after the app commands.
    s.groups = {group("Slack", 60 * kMiB)};
    s.orphans = {orphan(101, "vite")};
    setMachine(model().passes(), s);
    QList<PaletteCommand> list = CommandRegistry::commands(model(), sharedWindowState());
    EXPECT_EQ(ids(list), around({"quit./opt/Slack", "force./opt/Slack", "orphans"}));
    const PaletteCommand *one = find(list, "orphans");
    EXPECT_EQ(one->title, "Quit 1 Orphan Process");
    EXPECT_EQ(one->subtitle, "vite");
    EXPECT_EQ(one->symbol, "person.fill.questionmark");
    EXPECT_EQ(one->group, "Apps");
    EXPECT_FALSE(one->destructive);

    s.orphans = {orphan(101, "vite"), orphan(102, "node"), orphan(103, "tsc"), orphan(104, "esbuild"),
                 orphan(105, "python3")};
    setMachine(model().passes(), s);
    // Assigning the list ends the life of the commands that `one` points to, so it must not be
    // read from here on.
    list = CommandRegistry::commands(model(), sharedWindowState());
    const PaletteCommand *five = find(list, "orphans");
    EXPECT_EQ(five->title, "Quit 5 Orphan Processes");
    EXPECT_EQ(five->subtitle, "vite, node, tsc");
}

TEST_F(CommandRegistryTest, ServersGiveOpenStopAndCopyInPortOrder)
{
    Machine s;
    // Too light to get app commands of its own, so the middle holds server commands alone. It
    // still gives port 8080 its name, through pid 10 in its pids.
    Core::AppGroup web = group("Web", 10 * kMiB);
    web.pids = {10};
    s.groups = {web};
    Core::ProcessSample node;
    // Pid 20 belongs to no group, so port 3000 takes its name from the process itself.
    node.pid = 20;
    node.name = "node";
    s.processes = {node};
    // The ports go in as 8080, 3000 to show that the list sorts them. Only 3000 has a health
    // result; without one, the stop command of 8080 reads "Checking…".
    setLatest(model().passes(), s,
              {Core::ListeningPort{8080, 10, false, false}, Core::ListeningPort{3000, 20, true, false}},
              {{3000, Core::PortHealth::healthy(200)}});

    const QList<PaletteCommand> list = CommandRegistry::commands(model(), sharedWindowState());
    EXPECT_EQ(ids(list),
              around({"open.20:3000", "stop.20:3000", "copy.20:3000", "open.10:8080", "stop.10:8080", "copy.10:8080"}));
    struct Expected {
        const char *id, *title, *subtitle, *symbol;
        bool destructive;
    };
    TestTable::forEach<Expected>({{"open.20:3000", "Open localhost:3000", "node", "safari", false},
                                  {"stop.20:3000", "Stop :3000 (node)", "HTTP 200", "stop.circle", true},
                                  {"copy.20:3000", "Copy URL localhost:3000", "", "doc.on.doc", false},
                                  {"open.10:8080", "Open localhost:8080", "Web", "safari", false},
                                  {"stop.10:8080", "Stop :8080 (Web)", "Checking\u2026", "stop.circle", true}},
                                 [&](const Expected &e) {
                                     const PaletteCommand *c = find(list, e.id);
                                     ASSERT_NE(c, nullptr);
                                     EXPECT_EQ(c->title, e.title);
                                     // The ellipsis is more than one byte in UTF-8, so the text is
                                     // decoded explicitly before comparing.
                                     EXPECT_EQ(c->subtitle, QString::fromUtf8(e.subtitle));
                                     EXPECT_EQ(c->symbol, e.symbol);
                                     EXPECT_EQ(c->group, "Servers");
                                     EXPECT_EQ(c->destructive, e.destructive);
                                 });

    find(list, "copy.20:3000")->perform();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "http://localhost:3000");
}

TEST_F(CommandRegistryTest, AServerOfAContainerIsNamedAfterIt)
{
    // The rows carry the container that publishes the port.
    const QList<PortRow> rows =
        model().get<LocalhostStore>().rows({}, {}, ListeningPorts{{Core::ListeningPort{5432, 30, false, false}}, {}},
                                           {}, {{quint16(5432), QStringLiteral("db")}});
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().container, QStringLiteral("db"));

    PortRow row = rows.first();
    // A name other than the container's, so the texts below show that the container wins over the
    // owner.
    row.ownerName = "com.docker.backend";
    const QList<PaletteCommand> commands = LocalhostFeature::serverCommands(model().get<LocalhostStore>(), row);
    ASSERT_EQ(commands.size(), 3);
    EXPECT_EQ(commands[0].subtitle, "db");
    EXPECT_EQ(commands[1].title, "Stop :5432 (db)");
    EXPECT_EQ(commands[2].title, "Copy URL localhost:5432");
}

// The orphan command acts on the processes the snapshot saw: a pid that now
// has another start time is left alone.
TEST_F(CommandRegistryTest, OrphanCommandSparesAPidTakenOverSince)
{
    StoppedShell shell;
    ASSERT_TRUE(shell.ready);
    Machine s;
    // Same pid, but a start time moved back by 5, as if the snapshot had seen an earlier process
    // under that number. This case must come first, since a signal already pending would spoil its
    // check.
    s.orphans = {orphan(shell.pid(), "sh", shell.startTime().addingTimeInterval(-5))};
    setMachine(model().passes(), s);
    // The temporary list lives until the end of the whole statement, so the pointer from find is
    // still good while perform runs.
    find(CommandRegistry::commands(model(), sharedWindowState()), "orphans")->perform();
    EXPECT_FALSE(shell.termPending());

    // With the matching start time the same command does signal, which shows that the time alone
    // spared the shell above.
    s.orphans = {orphan(shell.pid(), "sh", shell.startTime())};
    setMachine(model().passes(), s);
    find(CommandRegistry::commands(model(), sharedWindowState()), "orphans")->perform();
    EXPECT_TRUE(shell.termPending());
}

TEST_F(CommandRegistryTest, EverySymbolHasAnIcon)
{
    // One heavy app, one orphan and one port, so that the app, orphan and server commands all add
    // their symbols to the check.
    Machine s;
    s.groups = {group("Slack", 600 * kMiB)};
    s.orphans = {orphan(101, "vite")};
    setLatest(model().passes(), s, {Core::ListeningPort{3000, 20, true, false}});
    // These three are checked whether or not a command in the list uses them.
    QStringList symbols{"magnifyingglass", "memorychip", "exclamationmark.triangle.fill"};
    for (const PaletteCommand &c : CommandRegistry::commands(model(), sharedWindowState()))
        symbols << c.symbol;
    for (const QString &name : symbols) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(Platform::Symbols::resourcePath(name).has_value());
    }
}

TEST_F(CommandRegistryTest, StoppingAServerSignalsOnlyTheListenerTheSnapshotKnew)
{
    StoppedShell shell;
    ASSERT_TRUE(shell.ready);
    PortRow row;
    // The port names the shell's pid in all three steps, so the pid alone is not enough for a
    // signal: the row also needs a process whose start time matches.
    row.port = Core::ListeningPort{4321, shell.pid(), true, false};
    // A row whose process the snapshot did not read: nothing is sent.
    model().get<LocalhostStore>().stop(row);
    EXPECT_FALSE(shell.termPending());
    row.process = Core::ProcessSample{};
    row.process->pid = shell.pid();
    row.process->startTime = shell.startTime().addingTimeInterval(-5); // a process that has gone since
    model().get<LocalhostStore>().stop(row);
    EXPECT_FALSE(shell.termPending());
    row.process->startTime = shell.startTime();
    model().get<LocalhostStore>().stop(row);
    EXPECT_TRUE(shell.termPending());
}

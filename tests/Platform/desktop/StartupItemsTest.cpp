/*
 * Checks how desktop autostart entries and systemd units become LaunchItem records, and the text
 * exchanged with the service manager. The first two tests hand text straight to the parsers, which
 * take the path as a plain string, so they touch no disk. The third builds a folder tree and runs
 * it through read(), where file names, links and unreadable kinds of file matter as well as
 * contents. The last compares fixed strings and starts no process.
 */
#include "Platform/desktop/StartupItems.h"

#include "Platform/support/FileTrees.h"
#include "common/Table.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace FileTrees;
using Core::LaunchItem;
using Platform::StartupItems::Folder;
using Platform::StartupItems::Kind;
using Scope = Core::LaunchItem::Scope;

TEST(StartupItems, AutostartEntriesRunAtLoginUnlessSwitchedOff)
{
    // disabled is compared only when an item comes back, so it has no effect in rows where present
    // is false.
    struct Row {
        const char *name;
        QByteArray text;
        bool present;
        bool disabled;
    };
    TestTable::forEach<Row>(
        {
            {"plain", "[Desktop Entry]\nType=Application\nName=Sync\nExec=/opt/sync/sync --tray %U\n", true, false},
            {"hidden", "[Desktop Entry]\nType=Application\nExec=sync\nHidden=true\n", true, true},
            {"gnome off", "[Desktop Entry]\nType=Application\nExec=sync\nX-GNOME-Autostart-enabled=false\n", true,
             true},
            {"a link, not an application", "[Desktop Entry]\nType=Link\nURL=https://x\n", false, false},
            {"no entry group", "[Other]\nExec=x\n", false, false},
        },
        [](const Row &r) {
            // The label comes from the path: the folder and the final .desktop go, the inner dots
            // stay, so com.x.Sync.desktop gives com.x.Sync.
            const auto item = Platform::StartupItems::parseAutostart(
                r.text, "/home/u/.config/autostart/com.x.Sync.desktop", Scope::user);
            ASSERT_EQ(item.has_value(), r.present);
            if (!item)
                return;
            EXPECT_EQ(item->label, "com.x.Sync");
            // Only the first row has a Name key. The others must give no name at all, not one made
            // up from the label or Exec.
            EXPECT_EQ(item->name, r.text.contains("Name=Sync") ? std::optional<QString>("Sync") : std::nullopt);
            EXPECT_TRUE(item->runAtLoad);
            EXPECT_FALSE(item->keepAlive);
            EXPECT_EQ(item->disabled, r.disabled);
        });
    // The program is the first word of Exec; the --tray argument and the %U field code are
    // dropped.
    const auto plain = Platform::StartupItems::parseAutostart(
        "[Desktop Entry]\nType=Application\nExec=/opt/sync/sync --tray %U\n", "/a/b.desktop", Scope::global);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->program, QStringLiteral("/opt/sync/sync"));
    EXPECT_EQ(plain->scope, Scope::global);
}

TEST(StartupItems, UnitsTellTheirProgramStartRestartAndEnablement)
{
    // The "-" before the path is a systemd prefix that tolerates a failing exit, so it must not
    // end up in the program.
    const QByteArray text = "[Service]\nExecStart=-/usr/bin/agent --serve\nRestart=on-failure\n"
                            "[Install]\nWantedBy=default.target\n";
    const LaunchItem enabled = Platform::StartupItems::parseUnit(text, "/u/agent.service", Scope::user, true);
    EXPECT_EQ(enabled.label, "agent.service");
    EXPECT_EQ(enabled.program, QStringLiteral("/usr/bin/agent"));
    EXPECT_TRUE(enabled.runAtLoad);
    EXPECT_TRUE(enabled.keepAlive);
    EXPECT_FALSE(enabled.disabled);
    // Enablement is passed in, not read from the text: the same unit turns disabled when the last
    // argument is false, because it has an [Install] section.
    EXPECT_TRUE(Platform::StartupItems::parseUnit(text, "/u/agent.service", Scope::user, false).disabled);

    // Started by others (no [Install]): neither enabled nor disabled.
    const LaunchItem isStatic = Platform::StartupItems::parseUnit("[Service]\nExecStart=/bin/x\nRestart=no\n",
                                                                  "/s/x.service", Scope::daemon, false);
    EXPECT_FALSE(isStatic.disabled);
    EXPECT_FALSE(isStatic.runAtLoad);
    EXPECT_FALSE(isStatic.keepAlive);
    // System services start with the multi-user target.
    EXPECT_TRUE(Platform::StartupItems::parseUnit("[Install]\nWantedBy=multi-user.target\n", "/s/y.service",
                                                  Scope::daemon, true)
                    .runAtLoad);
}

TEST(StartupItems, ReadsFoldersInOrderNamesInPlainOrderAndHonoursOverrides)
{
    QTemporaryDir dir;
    const QString userAuto = dir.path() + "/user/autostart";
    const QString userUnits = dir.path() + "/user/systemd/user";
    const QString globalAuto = dir.path() + "/etc/xdg/autostart";
    const QString daemons = dir.path() + "/etc/systemd/system";
    const QByteArray entry = "[Desktop Entry]\nType=Application\nExec=x\n";
    // B, a and b tell plain order from a case-blind one: by character code B (0x42) precedes a
    // (0x61) and b (0x62).
    bytes(userAuto + "/b.desktop", entry);
    bytes(userAuto + "/B.desktop", entry);
    bytes(userAuto + "/a.desktop", entry);
    bytes(userAuto + "/notes.txt", "ignored");
    bytes(userUnits + "/sync.service", "[Service]\nExecStart=/bin/sync\n[Install]\nWantedBy=default.target\n");
    bytes(userUnits + "/off.service", "[Service]\nExecStart=/bin/off\n[Install]\nWantedBy=default.target\n");
    // This link is what makes sync.service enabled. off.service has the same [Install] section but
    // no link, so it must read as disabled.
    link(userUnits + "/sync.service", userUnits + "/default.target.wants/sync.service");
    bytes(globalAuto + "/a.desktop", entry);
    // systemd masks a unit by linking it to /dev/null; it must still be listed, as disabled.
    link("/dev/null", daemons + "/masked.service");
    fifo(userUnits + "/pipe.service"); // never opened for reading: it would block

    // The missing folder must add nothing and must not stop the folders after it from being read.
    const QList<Folder> folders{
        {userAuto, Kind::autostart, Scope::user, {}},
        {userUnits, Kind::unit, Scope::user, {userUnits}},
        {dir.path() + "/missing", Kind::unit, Scope::global, {}},
        {globalAuto, Kind::autostart, Scope::global, {}},
        {daemons, Kind::unit, Scope::daemon, {daemons}},
    };
    QStringList seen;
    QHash<QString, bool> disabled;
    for (const LaunchItem &i : Platform::StartupItems::read(folders)) {
        seen << Core::rawValue(i.scope) + u':' + i.label;
        // The label "a" occurs in two scopes and the later one wins here, which is harmless as
        // only unit names are looked up below.
        disabled.insert(i.label, i.disabled);
    }
    const QString user = "Your Autostart Entries and User Services:";
    // Folder order comes first, then name order within a folder, so off.service follows b. The
    // global "a" is listed although the user has an entry of that name; notes.txt and the pipe are
    // absent.
    EXPECT_EQ(seen, (QStringList{user + "B", user + "a", user + "b", user + "off.service", user + "sync.service",
                                 "All Users' Autostart Entries and Services:a", "System Services:masked.service"}));
    EXPECT_FALSE(disabled.value("sync.service"));
    EXPECT_TRUE(disabled.value("off.service"));
    EXPECT_TRUE(disabled.value("masked.service"));
}

TEST(StartupItems, ListingAndCommandsOfTheServiceManager)
{
    const QString listing = "sync.service loaded active running Sync daemon\n"
                            "old.service loaded inactive dead Old thing\n"
                            "app-com.x.Tray@autostart.service loaded activating start Tray\n"
                            "broken.service not-found inactive dead broken.service\n";
    // The third column decides: active and activating count as running, inactive does not, whether
    // the unit was loaded or not found.
    EXPECT_EQ(Platform::StartupItems::runningUnits(listing),
              (QSet<QString>{"sync.service", "app-com.x.Tray@autostart.service"}));
    EXPECT_EQ(Platform::StartupItems::autostartUnitName("com.x.Tray"), "app-com.x.Tray@autostart.service");
    // A dash separates parts in such unit names, so one inside the application's id is escaped by
    // its code, 0x2d. The literal doubles the backslash; the name holds one.
    EXPECT_EQ(Platform::StartupItems::autostartUnitName("my-app"), "app-my\\x2dapp@autostart.service");
    // The "--" ends the options, so a unit name that starts with a dash is not taken for one.
    EXPECT_EQ(Platform::StartupItems::disableArguments("a.service"),
              (QStringList{"--user", "disable", "--now", "--", "a.service"}));
    // --plain and --no-legend leave out markers, header and footer, so each line starts with the
    // unit's name as in the listing above.
    EXPECT_EQ(Platform::StartupItems::listUnitsArguments(),
              (QStringList{"--user", "list-units", "--type=service", "--all", "--plain", "--no-legend"}));
}

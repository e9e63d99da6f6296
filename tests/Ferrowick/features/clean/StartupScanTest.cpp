/*
 * Checks how FileScanner lists startup entries and services, and how it stops them through
 * systemctl. The fixture writes one file for each place that is scanned, while a stub supplies
 * systemctl's output and records the arguments of each call. Tests compare those recorded calls as
 * well as the results, because which commands run, and in what order, is part of the behaviour.
 */
#include "Ferrowick/features/clean/FileScanner.h"

#include "CleanHome.h"
#include "Platform/support/FileTrees.h"

#include <gtest/gtest.h>

using namespace FileTrees;
using Scope = Core::LaunchItem::Scope;

namespace {

class StartupScan : public ::testing::Test {
protected:
    void SetUp() override
    {
        bytes(h.places.paths.configHome + "/autostart/com.x.Tray.desktop",
              "[Desktop Entry]\nType=Application\nExec=/opt/tray/tray\n");
        bytes(h.userUnits() + "/sync.service", "[Service]\nExecStart=/usr/bin/syncd\n");
        bytes(h.system.path() + "/etc/xdg/autostart/global.desktop", "[Desktop Entry]\nType=Application\nExec=g\n");
        bytes(h.system.path() + "/lib/systemd/system/daemon.service", "[Service]\nExecStart=/usr/sbin/d\n");
    }
    // Runs a fresh scan and returns a copy of the match. If the label is absent it records a
    // failure and returns an empty item, so the test carries on instead of stopping here.
    Core::LaunchItem item(const QString &label) const
    {
        for (const auto &i : FileScanner::startupItems(h.places).items) {
            if (i.label == label)
                return i;
        }
        ADD_FAILURE() << "no item " << qPrintable(label);
        return {};
    }
    CleanHome h;
};

} // namespace

TEST_F(StartupScan, ListsEveryFolderAndAsksTheServiceManagerOnceWhatRuns)
{
    // The running tray appears under a unit name built from its entry's id, and has to be traced
    // back to "com.x.Tray". A unit that is loaded but inactive does not count as running.
    h.stubSystemctl("sync.service loaded active running Sync\n"
                    "app-com.x.Tray@autostart.service loaded active running Tray\n"
                    "other.service loaded inactive dead Other\n");
    const auto scan = FileScanner::startupItems(h.places);
    QStringList labels;
    for (const auto &i : scan.items)
        labels << Core::rawValue(i.scope) + u':' + i.label;
    // Autostart entries lose their ".desktop" ending in the label, whereas units keep ".service".
    EXPECT_EQ(labels,
              (QStringList{"Your Autostart Entries and User Services:com.x.Tray",
                           "Your Autostart Entries and User Services:sync.service",
                           "All Users' Autostart Entries and Services:global", "System Services:daemon.service"}));
    EXPECT_EQ(scan.loadedLabels, (QSet<QString>{"com.x.Tray", "sync.service"}));
    EXPECT_EQ(h.calls(), QStringList{"--user list-units --type=service --all --plain --no-legend"});
}

TEST_F(StartupScan, WithoutTheServiceManagerEveryItemIsShownNotRunning)
{
    h.places.systemctl.clear();
    const auto scan = FileScanner::startupItems(h.places);
    EXPECT_EQ(scan.items.size(), 4);
    EXPECT_TRUE(scan.loadedLabels.isEmpty());
    // A service manager that fails must look the same as none at all.
    h.stubSystemctl("", 1);
    EXPECT_TRUE(FileScanner::startupItems(h.places).loadedLabels.isEmpty());
}

TEST_F(StartupScan, DisablingStopsOnlyWhatRunsAndSaysWhenItFailed)
{
    using Stop = FileScanner::StopResult;
    // Both items are fetched before the stub is set up, because each lookup scans and would
    // otherwise add calls to the ones counted below.
    const Core::LaunchItem unit = item("sync.service");
    const Core::LaunchItem entry = item("com.x.Tray");
    const QString list = "--user list-units --type=service --all --plain --no-legend";
    h.stubSystemctl("app-com.x.Tray@autostart.service loaded active running Tray\n");
    EXPECT_EQ(FileScanner::disableStartupItem(unit, h.places), Stop::stopped);
    EXPECT_EQ(FileScanner::disableStartupItem(entry, h.places), Stop::stopped);
    // A unit is disabled by its own name without listing. An entry needs the list first, to learn
    // which unit its program runs as.
    EXPECT_EQ(h.calls(), (QStringList{"--user disable --now -- sync.service", list,
                                      "--user stop -- app-com.x.Tray@autostart.service"}));

    // An entry the service manager runs nothing for has nothing to stop.
    h.stubSystemctl("other.service loaded active running Other\n");
    EXPECT_EQ(FileScanner::disableStartupItem(entry, h.places), Stop::nothingToStop);
    // Recorded calls pile up across stubs, so the first three belong to the checks above.
    EXPECT_EQ(h.calls().mid(3), QStringList{list});

    // A service manager that cannot list its units runs none for an entry:
    // nothing is stopped and nothing is said to have failed. A unit's own
    // stop still runs, and its failure is said.
    h.stubSystemctl("", 1);
    EXPECT_EQ(FileScanner::disableStartupItem(unit, h.places), Stop::failed);
    EXPECT_EQ(FileScanner::disableStartupItem(entry, h.places), Stop::nothingToStop);
    EXPECT_FALSE(h.calls().last().startsWith("--user stop"));
    h.stubSystemctl("", 5);
    EXPECT_EQ(FileScanner::disableStartupItem(entry, h.places), Stop::nothingToStop);
    EXPECT_EQ(FileScanner::disableStartupItem(unit, h.places), Stop::failed);

    // With no service manager the answers differ: a unit cannot be stopped, while an entry has
    // nothing to stop.
    h.places.systemctl.clear();
    EXPECT_EQ(FileScanner::disableStartupItem(unit, h.places), Stop::noServiceManager);
    EXPECT_EQ(FileScanner::disableStartupItem(entry, h.places), Stop::nothingToStop);
}

TEST_F(StartupScan, StoppingAnAppsAgentsListsOnceAndIgnoresFailures)
{
    h.stubSystemctl("", 1);
    FileScanner::bootoutAgents(
        {h.places.paths.configHome + "/autostart/com.x.Tray.desktop", h.userUnits() + "/sync.service"}, h.places);
    // Two paths cause a single listing. Its failure leaves no unit to stop for the tray entry, yet
    // the sync unit is still disabled.
    EXPECT_EQ(h.calls(), (QStringList{"--user list-units --type=service --all --plain --no-legend",
                                      "--user disable --now -- sync.service"}));
}

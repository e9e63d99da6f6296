/*
 * Checks that a reading pass carries the project folders and process trees as they stand when the
 * pass is read, not as they stood when it was prepared. The fixture puts a ProjectsSource over a
 * ProjectsStore whose runs come from ScriptedRuns, so starts and exits happen at the test's word
 * with no process behind them. The test prepares, changes the store, then reads, twice over: first
 * adding a folder and two runs, then taking one run and the folder away.
 */
#include "Ferrowick/features/projects/ProjectsSource.h"

#include "Ferrowick/features/projects/ProjectsStore.h"
#include "Ferrowick/model/ListeningPorts.h"
#include "Ferrowick/model/ProjectFolders.h"
#include "Ferrowick/model/Snapshot.h"
#include "Platform/session/UserDefaults.h"
#include "ScriptedRuns.h"
#include "common/TempHome.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <signal.h>

using Core::Project;

namespace {

class ProjectsSourceTest : public ::testing::Test {
protected:
    ProjectsSourceTest()
    {
        // Must come before the store is built, since the store takes the standard defaults, which
        // now live in the temporary home.
        Platform::UserDefaults::resetStandard(home.configHome() + "/Ferrowick/Ferrowick.conf");
        store = std::make_unique<ProjectsStore>(Platform::UserDefaults::standard(), nullptr, QStringLiteral("/bin/sh"),
                                                scripted.options());
        store->setDetection({[](const QString &) { return QList<Project>{}; },
                             [](const QString &) { return std::optional<Core::Date>{}; }});
        source = std::make_unique<ProjectsSource>(*store);
    }

    Project start(const QString &name)
    {
        const Project p(std::nullopt, name, Project::Kind::custom, "/code/" + name, "serve", std::nullopt, std::nullopt,
                        "T");
        store->start(p);
        return p;
    }
    // A pass that read the listening ports afresh, as the worker reads it.
    PassReadings read()
    {
        PassReadings readings;
        readings.put(ListeningPorts{});
        const Snapshot snapshot{};
        PassWork work(snapshot, readings, ++tick, false, true);
        source->read(work);
        return readings;
    }

    // Members are destroyed from the bottom up: the source goes before the store it was built on,
    // and the store before the scripted runs.
    TempHome home;
    ScriptedRuns scripted;
    std::unique_ptr<ProjectsStore> store;
    std::unique_ptr<ProjectsSource> source;
    qint64 tick = 0;
};

} // namespace

// The sampler hands a pass to its worker as the pass before is delivered and
// reads it only after the pause between them: the folders added and the
// projects started or stopped in that pause are in that very pass.
TEST_F(ProjectsSourceTest, WhatChangesInThePauseIsInTheNextPass)
{
    source->prepare();
    store->setRoots({"/code"});
    const Project api = start("api");
    const Project web = start("web");
    PassReadings pass = read();
    ASSERT_NE(pass.find<ProjectFolders>(), nullptr);
    EXPECT_EQ(pass.find<ProjectFolders>()->roots, QStringList{"/code"});
    ASSERT_TRUE(pass.fresh<ProjectTrees>());
    // Scripted pids count up in the order of the starts, so api has firstPid and web the one
    // after.
    const QHash<QString, QSet<qint32>> both{{api.id, {ScriptedRuns::firstPid}}, {web.id, {ScriptedRuns::firstPid + 1}}};
    EXPECT_EQ(pass.find<ProjectTrees>()->trees, both);

    source->prepare();
    store->stop(api);
    scripted.exit(0, SIGTERM);
    // Delivers what the exit posted to this thread, so the store has dropped api before the pass
    // is read.
    QCoreApplication::sendPostedEvents();
    ASSERT_FALSE(store->pids().contains(api.id));
    store->setRoots({});
    pass = read();
    EXPECT_TRUE(pass.find<ProjectFolders>()->roots.isEmpty());
    ASSERT_TRUE(pass.fresh<ProjectTrees>());
    const QHash<QString, QSet<qint32>> onlyWeb{{web.id, {ScriptedRuns::firstPid + 1}}};
    EXPECT_EQ(pass.find<ProjectTrees>()->trees, onlyWeb);
}

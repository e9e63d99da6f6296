#pragma once

#include "Ferrowick/features/localhost/LocalhostStore.h"
#include "Ferrowick/model/AppModel.h"
#include "Ferrowick/model/PassFeed.h"
#include "Platform/session/UserDefaults.h"
#include "TestModel.h"
#include "common/TempHome.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

// The running test's own model: made at its first use in a test, with a
// settings file of its own, and gone when another test asks for one, so no
// test sees what an earlier one left. The temporary home the programs' tests
// run under is made once and lasts as long as the program.
inline AppModel &sharedTestModel()
{
    static TempHome *home = [] {
        auto *h = new TempHome; // kept for the whole run
        Platform::UserDefaults::resetStandard(h->configHome() + QStringLiteral("/Ferrowick/Ferrowick.conf"));
        return h;
    }();
    struct Current {
        const ::testing::TestInfo *test = nullptr;
        std::unique_ptr<TestModel> model;
        std::unique_ptr<QTemporaryDir> settings;
    };
    static Current *current = new Current; // the last test's model is left to the end of the process
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!current->model || current->test != test) {
        current->model.reset();
        current->settings = std::make_unique<QTemporaryDir>(home->path() + QStringLiteral("/model-XXXXXX"));
        current->model = std::make_unique<TestModel>(std::function<Core::Date()>{},
                                                     current->settings->filePath(QStringLiteral("Ferrowick.conf")));
        current->test = test;
    }
    return **current->model;
}

// That model as a fresh start leaves it (the state of its window is the
// test's own too: sharedWindowState in SharedWindow.h).
inline AppModel &freshSharedModel() { return sharedTestModel(); }

// Tests on the test's model start from, and leave, its empty snapshot.
class SharedModelTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    void reset()
    {
        AppModel &m = freshSharedModel();
        m.passes().setLatest(passOf(Snapshot::empty(Core::Date::now())));
        m.get<LocalhostStore>().setShowSystem(false);
    }
    AppModel &model() { return sharedTestModel(); }
};

// Records for snapshots built by hand.
namespace ModelBuilders {

inline Core::AppGroup group(const QString &name, quint64 footprint, qint32 leader = 0, Core::Date start = {})
{
    Core::AppGroup g;
    g.key = QStringLiteral("/opt/") + name;
    g.name = name;
    g.footprint = footprint;
    g.leaderPID = leader;
    g.pids = {leader};
    g.startTime = start;
    return g;
}

inline Core::Orphan orphan(qint32 pid, Core::Date start = {})
{
    Core::Orphan o;
    o.process.pid = pid;
    o.process.name = QStringLiteral("node");
    o.process.startTime = start;
    o.leftBy = QStringLiteral("Terminal");
    return o;
}

inline Core::MemoryStats memory(quint64 used, quint64 total, Core::PressureLevel pressure = Core::PressureLevel::normal,
                                quint64 swap = 0)
{
    Core::MemoryStats m;
    m.total = total;
    m.used = used;
    m.swapUsed = swap;
    m.pressure = pressure;
    return m;
}

// 6 of 16 GiB used, `groups` app groups heaviest first ("app0" at
// groups × 300 MB), `orphans` orphans, and a healthy server process
// "server<port>" listening on each port.
inline Pass passWith(int groups, int orphans, const QList<quint16> &ports)
{
    constexpr quint64 GiB = 1024ull * 1024 * 1024;
    Snapshot s = Snapshot::empty(Core::Date::now());
    s.memory = memory(6 * GiB, 16 * GiB);
    for (int i = 0; i < groups; ++i)
        s.groups << group(QStringLiteral("app%1").arg(i), quint64(groups - i) * 300'000'000ull, 5000 + i);
    for (int i = 0; i < orphans; ++i)
        s.orphans << orphan(6000 + i);
    ListeningPorts listening;
    for (quint16 port : ports) {
        Core::ProcessSample p;
        p.pid = 7000 + port;
        p.name = QStringLiteral("server%1").arg(port);
        s.processes << p;
        listening.ports << Core::ListeningPort{port, p.pid, true, false};
        listening.health.insert(port, Core::PortHealth::healthy(200));
    }
    return passOf(std::move(s), listening.ports, listening.health);
}

} // namespace ModelBuilders

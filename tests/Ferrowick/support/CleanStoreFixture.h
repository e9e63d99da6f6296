/*
 * Builds the stores on an environment whose callbacks read and write the fixture's own members, so
 * a test steers a store by changing a member and checks it by reading what was recorded. Results
 * of background work arrive when drain() or waitUntil() runs the event loop.
 */
#pragma once

#include "CleanHome.h"
#include "Ferrowick/engine/Strand.h"
#include "Ferrowick/features/clean/CleanStores.h"

#include <QCoreApplication>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

// The clean tools' stores over a CleanHome, with the running applications, the quit
// requests, the exit checks, the sleeps and the clock in the test's hands.
class CleanStoreFixture : public ::testing::Test {
protected:
    void SetUp() override { makeStores(environment()); }
    void TearDown() override
    {
        // Work still in the pools may call back into the fixture, so it finishes before the stores
        // and their owner go.
        drain();
        stores.reset();
        owner.reset();
    }

    // Every tool's store afresh, over `e`.
    void makeStores(const CleanEnvironment &e)
    {
        stores.reset();
        owner = std::make_unique<QObject>();
        stores.emplace(CleanStores::make(e, *owner));
    }

    CleanEnvironment environment()
    {
        CleanEnvironment e;
        // Reads the places at each call, so a later change to them, such as stubSystemctl(),
        // reaches stores already made.
        e.places = [this] { return h.places; };
        e.runningApplications = [this] { return running; };
        e.terminate = [this](const RunningApplication &app, bool force) {
            quitRequests << std::pair(app.pid, force);
            return true;
        };
        e.hasExited = [this](const RunningApplication &app) { return exited.contains(app.pid); };
        // Takes no real time; onSleep lets a test change the world mid-wait, for example by adding
        // a pid to `exited`.
        e.sleep = [this](std::chrono::milliseconds) -> QCoro::Task<> {
            ++sleeps;
            if (onSleep)
                onSleep();
            co_return;
        };
        e.now = [this] { return now; };
        return e;
    }

    // Lets every background step finish and hands its results back.
    void drain()
    {
        // A delivered result can queue new pool work, so one round is not enough; eight rounds
        // bound the chain.
        for (int i = 0; i < 8; ++i) {
            Pools::utility()->waitForDone();
            Pools::user()->waitForDone();
            QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }
    bool waitUntil(const std::function<bool()> &condition) { return QTest::qWaitFor(condition, 20000); }

    static RunningApplication app(qint32 pid, const QString &bundleID, const QString &name = {})
    {
        RunningApplication a;
        a.pid = pid;
        a.bundleID = bundleID;
        a.name = name;
        return a;
    }

    CleanHome h;
    QList<RunningApplication> running;
    QList<std::pair<qint32, bool>> quitRequests;
    QSet<qint32> exited;
    int sleeps = 0;
    std::function<void()> onSleep;
    Core::Date now = Core::Date::now();
    std::unique_ptr<QObject> owner;
    std::optional<CleanStores> stores;
};

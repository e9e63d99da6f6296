#include "Ferrowick/engine/OwnedSleep.h"

#include <QCoroTask>
#include <QObject>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

using namespace std::chrono_literals;

namespace {

// Marks when the loop's frame is freed.
struct FrameMark {
    bool *freed;
    ~FrameMark() { *freed = true; }
};

// A loop of one pause, started and not awaited, as the stores start theirs.
QCoro::Task<> pauseOnce(const QObject &owner, std::chrono::milliseconds pause, std::optional<bool> &answer, bool &freed)
{
    const FrameMark mark{&freed};
    QCoro::Task<bool> slept = sleepOwned(owner, pause);
    answer = co_await slept;
}

} // namespace

// A loop asleep when its owner goes is woken then and runs to its end, with
// no event loop turning afterwards (the end of a test, the application's
// quit): its frame is freed instead of waiting for ever on a timer.
TEST(OwnedSleep, EndsWhenItsOwnerGoesAndFreesTheLoop)
{
    auto owner = std::make_unique<QObject>();
    std::optional<bool> answer;
    bool freed = false;
    pauseOnce(*owner, 1h, answer, freed);
    EXPECT_FALSE(answer.has_value());
    owner.reset();
    EXPECT_EQ(answer, false);
    EXPECT_TRUE(freed);
}

TEST(OwnedSleep, EndsWhenTheTimeHasPassedWithTheOwnerStillThere)
{
    QObject owner;
    std::optional<bool> answer;
    bool freed = false;
    pauseOnce(owner, 1ms, answer, freed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return freed; }, 10000));
    EXPECT_EQ(answer, true);
}

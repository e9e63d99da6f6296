#include "Ferrowick/engine/probes/MemoryProbe.h"

#include <QCoroTask>

#include <gtest/gtest.h>

namespace {
const QString fixtures = QStringLiteral(FERROWICK_FIXTURES);
constexpr quint64 kB = 1024;

Core::MemoryStats sample(const QString &proc, const QString &sys)
{
    MemoryProbe probe(Platform::SystemRoots{proc, sys});
    return QCoro::waitFor(probe.sample());
}
} // namespace

TEST(MemoryProbe, FiguresFromTheCountersInBytes)
{
    const auto stats = sample(fixtures + "/proc-memory-psi", fixtures + "/sys-zram");
    const quint64 app = (6000000 + 200000) * kB;                // AnonPages + Shmem
    const quint64 wired = (150000 + 20000 + 50000 + 1000) * kB; // kernel memory that stays put
    const quint64 compressed = 1000 * kB + 300000 + 200000;     // Zswap + zram
    const Core::MemoryStats expected{16000000 * kB,
                                     app + wired + compressed,
                                     app,
                                     wired,
                                     compressed,
                                     (2000000 + 1500000) * kB, // file cache
                                     1000000 * kB,             // swap in use
                                     Core::PressureLevel::warning};
    EXPECT_EQ(stats, expected);
}

TEST(MemoryProbe, PressureWithoutPsiAndUnreadableCounters)
{
    // 700000 of 16000000 kB available: critical.
    EXPECT_EQ(sample(fixtures + "/proc-memory-nopsi", fixtures + "/no-such-sys").pressure,
              Core::PressureLevel::critical);
    // No meminfo: exactly the zero figures, although zram could be read.
    EXPECT_EQ(sample(fixtures + "/no-such-proc", fixtures + "/sys-zram"), Core::MemoryStats::zero);
}

TEST(MemoryProbeLive, ReadsThisMachine)
{
    MemoryProbe probe;
    const auto stats = QCoro::waitFor(probe.sample());
    EXPECT_NE(stats, Core::MemoryStats::zero);
    EXPECT_GT(stats.total, 1u);
    EXPECT_GT(stats.used, 0u);
    EXPECT_LE(stats.used, stats.total);
}

#include "Ferrowick/engine/probes/MemoryProbe.h"

#include "common/Table.h"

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
    const quint64 used = (16000000 - 8000000) * kB;         // MemTotal − MemAvailable
    const quint64 app = (6000000 + 200000) * kB;            // AnonPages + Shmem
    const quint64 compressed = 1000 * kB + 300000 + 200000; // Zswap + zram
    const Core::MemoryStats expected{16000000 * kB,
                                     used,
                                     app,
                                     used - app - compressed, // the kernel's share of what is in use
                                     compressed,
                                     (2000000 + 1500000) * kB, // file cache
                                     1000000 * kB,             // swap in use
                                     Core::PressureLevel::warning};
    EXPECT_EQ(stats, expected);
}

// Memory in use reads as `free` (procps 4) computes "used": MemTotal −
// MemAvailable. Kernel memory that meminfo does not itemise (vmalloc,
// drivers' buffers) is wired, so the parts still add up to the whole.
TEST(MemoryProbe, UsedIsWhatFreeCallsUsed)
{
    struct Row {
        const char *name;
        const char *proc;
        quint64 memTotal, memAvailable; // kB, as in the fixture
        quint64 app;                    // kB: AnonPages + Shmem
    };
    TestTable::forEach<Row>(
        {
            // 7.4 GB in use by `free`; the itemised counters alone came to 6.5 GB.
            {"desktop", "/proc-memory-desktop", 16306700, 8551200, 5912000 + 640400},
            // Read from a virtual machine: a gigabyte of kernel memory that no
            // line names.
            {"virtual machine", "/proc-memory-vm", 24682080, 18914488, 4665388 + 12712},
            {"under pressure", "/proc-memory-nopsi", 16000000, 700000, 6000000 + 200000},
        },
        [](const Row &row) {
            const auto stats = sample(fixtures + row.proc, fixtures + "/no-such-sys");
            EXPECT_EQ(stats.used, (row.memTotal - row.memAvailable) * kB);
            EXPECT_EQ(stats.appMemory, row.app * kB);
            EXPECT_EQ(stats.appMemory + stats.wired + stats.compressed, stats.used);
        });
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

#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace Platform {

// System memory as /proc/meminfo, PSI and zram show it, expressed as the
// byte counters the memory figures are computed from.
namespace MemInfo {

struct Reading {
    bool ok = false;       // meminfo was read; otherwise every figure is 0
    quint64 total = 0;     // MemTotal
    quint64 internal = 0;  // AnonPages + Shmem
    quint64 purgeable = 0; // Linux has no purgeable memory
    // What the rest of MemTotal − MemAvailable leaves, and never less than
    // SUnreclaim + KernelStack + PageTables + SecPageTables
    quint64 wired = 0;
    quint64 compressor = 0; // Zswap + compressed bytes of the zram devices
    quint64 external = 0;   // Active(file) + Inactive(file)
    quint64 free = 0;       // MemFree
    quint64 swapUsed = 0;   // SwapTotal − SwapFree
    qint32 pressure = 1;    // 1 normal, 2 warning, 4 critical
    friend bool operator==(const Reading &, const Reading &) = default;
};

// avg10 of the two PSI lines, in percent.
struct Psi {
    double some = 0;
    double full = 0;
};

// One reading from <procRoot>/meminfo, <procRoot>/pressure/memory and
// <sysRoot>/block/zram*/mm_stat. A caller that reads pass after pass keeps a
// `Files` (MemInfoFiles.h) instead.
Reading read(const QString &procRoot = QStringLiteral("/proc"), const QString &sysRoot = QStringLiteral("/sys"));

// The reading for the given file contents; `ok` is false when meminfo has no
// MemTotal.
Reading parse(QByteArrayView meminfo, const std::optional<Psi> &psi, quint64 zramCompressed);

// "some avg10=… \n full avg10=…"; nothing when either line is missing.
std::optional<Psi> parsePsi(QByteArrayView text);

// 4 when stalls are severe or under 5 % is available, 2 when stalls are
// noticeable or under 15 % is available, else 1. Without PSI the available
// share decides alone; without either, 1.
qint32 pressureLevel(quint64 total, std::optional<quint64> available, const std::optional<Psi> &psi);

// The compr_data_size of every zram device, summed.
quint64 zramCompressedBytes(const QString &sysRoot = QStringLiteral("/sys"));

} // namespace MemInfo
} // namespace Platform

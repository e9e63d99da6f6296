#pragma once

#include "Core/AppGroup.h"

#include <QList>
#include <QStringList>

// Made-up app groups for the page benchmarks: footprints from about 3 GB
// down to a few MB, wobbling by a page per pass, and a CPU share that moves
// by `cpuShift` (0: not at all).
namespace MadeUpApps {

inline QList<Core::AppGroup> groups(int count, int pass, double cpuShift = 0)
{
    const QStringList names{"Firefox", "node", "Visual Studio Code", "python3", "postgres", "Slack",
                            "cargo",   "java", "Docker Desktop",     "vite"};
    QList<Core::AppGroup> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        Core::AppGroup g;
        g.name = names[i % names.size()] + QStringLiteral(" %1").arg(i);
        g.key = QStringLiteral("/opt/app%1").arg(i);
        g.leaderPID = 1000 + i;
        g.pids = {1000 + i, 2000 + i};
        g.footprint = quint64(3e9 / (1 + i * 0.15)) + quint64((pass + i) % 7) * 4096;
        g.cpuPercent = (i % 13) * 1.7 + cpuShift;
        g.isApp = i % 3 == 0;
        out << g;
    }
    return out;
}

} // namespace MadeUpApps

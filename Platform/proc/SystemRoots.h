#pragma once

#include "Core/Date.h"

#include <QString>

#include <functional>

#include <unistd.h>

namespace Platform {

// Where the probes read the machine from: the live system by default, a
// fixture tree, a fixed uid and a hand-driven clock in tests. One set is
// shared by every probe of a sampler, so they all see the same machine.
struct SystemRoots {
    QString proc = QStringLiteral("/proc");
    QString sys = QStringLiteral("/sys");
    // Wall clock, read once per reading.
    std::function<Core::Date()> clock = &Core::Date::now;
    // Whose processes count as the user's own (details, ports).
    quint32 uid = quint32(::geteuid());
};

} // namespace Platform

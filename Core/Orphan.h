#pragma once

#include "Core/ProcessSample.h"

#include <QString>

namespace Core {

// A developer process whose launching terminal or editor has gone away.
struct Orphan {
    ProcessSample process;
    // Who launched it and is gone, as Launcher::describe words it.
    QString leftBy;

    qint32 id() const { return process.pid; }

    friend bool operator==(const Orphan &, const Orphan &) = default;
};

size_t qHash(const Orphan &o, size_t seed = 0) noexcept;

} // namespace Core

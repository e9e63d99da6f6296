#pragma once

#include <QtGlobal>

namespace Platform {

// The number of descriptors this process may hold open at once.
namespace DescriptorLimit {

// The soft limit in force.
quint64 current();

// Raises the soft limit to the hard one, which an unprivileged process may
// do (the process table keeps a descriptor per process open across passes;
// the usual soft limit of 1 024 would not hold a busy machine's). Returns
// the soft limit in force afterwards.
quint64 raiseToHard();

} // namespace DescriptorLimit
} // namespace Platform

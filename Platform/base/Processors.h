#pragma once

#include <cstddef>

namespace Platform::Processors {

// The processors the calling thread may run on: its affinity, not the
// machine's count, so that work confined to three cores counts three.
size_t usable();

// How many threads to read files with: every usable processor, and never
// fewer than eight, since a disk whose data is not cached answers faster with
// several requests in flight (on a cached tree the extra threads only take
// turns), nor more than sixteen.
size_t readers();

} // namespace Platform::Processors

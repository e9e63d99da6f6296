#include "Platform/base/Allocator.h"

#include <malloc.h>

namespace Platform::Allocator {

void mapLargeBlocksApart()
{
    // Setting the threshold also turns off glibc's raising of it.
    (void)::mallopt(M_MMAP_THRESHOLD, 1 << 20);
}

void shareHeaps() { (void)::mallopt(M_ARENA_MAX, 1); }

void returnFreePages() { (void)::malloc_trim(0); }

} // namespace Platform::Allocator

#pragma once

namespace Platform {

// How this process's heap hands memory back to the system.
namespace Allocator {

// Large blocks (≥ 1 MiB: window buffers, page pictures, grabs) are mapped
// and unmapped on their own instead of being carved from the heap. By
// default glibc raises that threshold to the largest block freed so far, so
// after the first page picture every later one lands in the heap, and the
// holes they leave keep the heap grown for good. Call once at start, before
// any thread is started.
void mapLargeBlocksApart();

// Threads share one heap. By default glibc gives each thread that allocates
// a heap of its own (up to eight per core), and each keeps its own free pages
// and high mark, while our probe, pool and bus threads allocate little and
// briefly, and seldom at the same moment: a second heap only held half a
// megabyte more. Call once at start, before any thread is started.
void shareHeaps();

// Hands the heap's free pages back to the system (after a page went away).
void returnFreePages();

} // namespace Allocator
} // namespace Platform

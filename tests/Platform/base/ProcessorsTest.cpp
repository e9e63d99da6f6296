#include "Platform/base/Processors.h"

#include <gtest/gtest.h>

#include <sched.h>

// A thread confined to one processor counts one, whatever the machine has,
// and still reads files with several threads.
TEST(Processors, CountsTheProcessorsTheThreadMayRunOn)
{
    cpu_set_t before;
    ASSERT_EQ(::sched_getaffinity(0, sizeof before, &before), 0);
    int first = 0;
    while (!CPU_ISSET(first, &before))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    const size_t usable = Platform::Processors::usable();
    const size_t readers = Platform::Processors::readers();
    ASSERT_EQ(::sched_setaffinity(0, sizeof before, &before), 0);
    EXPECT_EQ(usable, 1u);
    EXPECT_EQ(readers, 8u);
    EXPECT_EQ(Platform::Processors::usable(), size_t(CPU_COUNT(&before)));
}

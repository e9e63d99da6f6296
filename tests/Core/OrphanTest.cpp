/*
 * Checks that an orphan's identity is its process's pid, while equality also takes in the
 * launcher, and that equal values hash alike.
 */
#include "Core/Orphan.h"

#include <gtest/gtest.h>

using namespace Core;

TEST(Orphan, SameProcessDifferentLauncherIsAnotherValueWithTheSameIdentity)
{
    ProcessSample p;
    p.pid = 42;
    p.ppid = 1;
    p.path = "/usr/local/bin/node";
    const Orphan a{p, "VS Code"};
    const Orphan b{p, "Warp"};
    EXPECT_NE(a, b);
    EXPECT_EQ(a.id(), b.id());
    EXPECT_EQ(a.id(), 42);
    EXPECT_EQ(a, (Orphan{p, "VS Code"}));
    EXPECT_EQ(qHash(a), qHash(Orphan{p, "VS Code"}));
}

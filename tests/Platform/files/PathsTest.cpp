/*
 * Builds the paths from a hand-made environment rather than the process's own, so the expected
 * folders hold on every machine.
 */
#include "Platform/files/Paths.h"

#include <gtest/gtest.h>

TEST(Paths, FollowsXdgAndIgnoresRelativeValues)
{
    QProcessEnvironment env;
    env.insert("HOME", "/home/u");
    env.insert("XDG_DATA_HOME", "relative/share");
    env.insert("XDG_CONFIG_HOME", "/cfg/");
    // The empty entry and the relative one drop out; the others keep their order.
    env.insert("XDG_DATA_DIRS", "/opt/share::rel:/usr/share");
    const auto p = Platform::Paths::fromEnvironment(env);
    EXPECT_EQ(p.dataHome, "/home/u/.local/share");
    EXPECT_EQ(p.configHome, "/cfg");
    EXPECT_EQ(p.dataDirs, QStringList({"/opt/share", "/usr/share"}));
    EXPECT_EQ(p.appSupport(), "/home/u/.local/share/Ferrowick");
    EXPECT_EQ(p.groupContainer(), "/home/u/.local/share/Ferrowick/group");
}

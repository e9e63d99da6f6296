/*
 * Checks the parser for grouped key=value text as used by systemd units and desktop entries,
 * including comments and lines that are not keys.
 */
#include "Platform/KeyFile.h"

#include <gtest/gtest.h>

using Platform::KeyFile;

TEST(KeyFile, ReadsGroupsRepeatedKeysAndContinuedLines)
{
    const KeyFile f = KeyFile::parse("# comment\n"
                                     "[Unit]\nDescription=Sync daemon\n"
                                     "[Service]\nExecStart=/usr/bin/sync \\\n  --daemon\nRestart=on-failure\n"
                                     "Restart=always\n"
                                     "; other comment\nnot a key\n"
                                     "[Install]\nWantedBy=default.target\nWantedBy=graphical.target timers.target\n");
    EXPECT_TRUE(f.hasGroup("Install"));
    EXPECT_FALSE(f.hasGroup("Desktop Entry"));
    // The backslash, the line break and the next line's indentation collapse into one space.
    EXPECT_EQ(f.value("Service", "ExecStart"), "/usr/bin/sync --daemon");
    EXPECT_EQ(f.value("Service", "Restart"), "always"); // a later line overrides
    // One item per line of the file; spaces within a value do not split it.
    EXPECT_EQ(f.values("Install", "WantedBy"), (QStringList{"default.target", "graphical.target timers.target"}));
    EXPECT_EQ(f.value("Unit", "Missing"), QString());
    EXPECT_EQ(KeyFile::unescaped(R"(a\sb\\c\td)"), "a b\\c\td");
}

#include "Platform/files/KeyFile.h"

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
    EXPECT_EQ(f.value("Service", "ExecStart"), "/usr/bin/sync --daemon");
    EXPECT_EQ(f.value("Service", "Restart"), "always"); // a later line overrides
    EXPECT_EQ(f.values("Install", "WantedBy"), (QStringList{"default.target", "graphical.target timers.target"}));
    EXPECT_EQ(f.value("Unit", "Missing"), QString());
    EXPECT_EQ(KeyFile::unescaped(R"(a\sb\\c\td)"), "a b\\c\td");
}

TEST(KeyFile, ReadsHostileFilesWhole)
{
    // A launcher may be any text under the launcher size limit; these cost a
    // reader that copies a growing line, or searches a list of groups, the
    // square of their size.
    const QByteArray continued = "[Service]\nExecStart=" + QByteArray(256 * 1024 / 3, 'a').replace("a", "a\\\n") + "\n";
    KeyFile f = KeyFile::parse(continued);
    const QString value = f.value("Service", "ExecStart");
    EXPECT_EQ(value.size(), 2 * (256 * 1024 / 3) - 1); // each piece and the space that joins it
    EXPECT_TRUE(value.startsWith("a a a"));

    QByteArray headers;
    for (int i = 0; i < 28000; ++i)
        headers += "[G" + QByteArray::number(i) + "]\n";
    f = KeyFile::parse(headers + "[G0]\nKey=last\n");
    EXPECT_TRUE(f.hasGroup("G0"));
    EXPECT_TRUE(f.hasGroup("G27999"));
    EXPECT_FALSE(f.hasGroup("G28000"));
    EXPECT_EQ(f.value("G0", "Key"), "last");
}

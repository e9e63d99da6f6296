#include "Platform/files/KeyFile.h"

#include "common/Table.h"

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

// A selection keeps exactly what the whole parse reads for its keys, on the
// lines where reading bytes instead of text could go wrong: white space
// beyond ASCII, continued lines, other groups, comments and broken UTF-8.
TEST(KeyFile, ASelectionReadsItsKeysAsTheWholeParseDoes)
{
    const KeyFile::Selection keep{"Desktop Entry", {"Exec", "Name"}};
    struct Row {
        const char *name;
        QByteArray text;
    };
    TestTable::forEach<Row>(
        {
            {"plain", "[Desktop Entry]\nName=A\nExec=a\nIcon=i\n"},
            {"CRLF and tabs", "[Desktop Entry]\r\n\tName = A b \r\n Exec\t=\ta\r\n"},
            {"no-break spaces around the key", "[Desktop Entry]\n\xc2\xa0Name=A\nExec\xc2\xa0=a\nName\xe2\x80\x83=B\n"},
            {"no-break space after the value", "[Desktop Entry]\nExec=a\xc2\xa0\nName=\\\xc2\xa0\nIcon=x\n"},
            {"a header ending in a no-break space", "[Other]\nExec=o\n[Desktop Entry]\xc2\xa0\nExec=e\n"},
            {"continued into a key", "[Desktop Entry]\nComment=c \\\nExec=evil\nName=n \\\n  more\n"},
            {"other groups", "[Desktop Action new]\nExec=other\n[Desktop Entry]\nExec=mine\n[Later]\nName=late\n"},
            {"repeated keys", "[Desktop Entry]\nExec=first\nExec=second\nName[de]=Nein\n"},
            {"comments and junk", "#Exec=x\n[Desktop Entry]\n;Name=y\n=z\nExec\nName==eq\nExecute=no\n"},
            {"broken UTF-8", "[Desktop Entry]\nName=\xff\xfe\n\xff"
                             "Exec=a\nExec=\xc3\n"},
            {"no newline at the end", "[Desktop Entry]\nExec=last"},
            {"a line that is only spaces", "[Desktop Entry]\n \t \nExec=x\n\xc2\xa0\n"},
        },
        [&](const Row &row) {
            const KeyFile whole = KeyFile::parse(row.text);
            const KeyFile kept = KeyFile::parse(row.text, keep);
            EXPECT_EQ(kept.hasGroup(keep.group), whole.hasGroup(keep.group));
            for (const QString &key : keep.keys)
                EXPECT_EQ(kept.values(keep.group, key), whole.values(keep.group, key)) << key.toStdString();
            EXPECT_EQ(kept.value(keep.group, "Icon"), QString()); // not selected
        });
}

/*
 * Checks the user folder settings at two levels: parse works on text in memory with the home
 * folder passed in, and read takes a real file below the config folder. Both give a map from the
 * part of the key between "XDG_" and "_DIR" to an absolute path. Lines that do not fit are left
 * out without spoiling the others, and a file that is missing or unusable gives an empty map.
 */
#include "Platform/files/UserDirs.h"

#include "common/FifoWatchdog.h"
#include "common/HostileFiles.h"
#include "common/Table.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using Platform::UserDirs::parse;

TEST(UserDirs, ParsesTheConfiguredFolders)
{
    const QByteArray text = "# written by xdg-user-dirs-update\n"
                            "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                            "  XDG_DOCUMENTS_DIR = \"$HOME/Dokumente\"  \n"
                            "XDG_DOWNLOAD_DIR=\"/data/downloads\"\n"
                            "XDG_PUBLICSHARE_DIR=\"$HOME\"\n"
                            "XDG_MUSIC_DIR=\"$HOME/My \\\"Music\\\"/\"\n"
                            "XDG_VIDEOS_DIR=\"$HOME/Filme\"\n"
                            "XDG_VIDEOS_DIR=\"$HOME/Videos neu\"\n"
                            "XDG_PICTURES_DIR=\"$HOME/Bilder/../Fotos\"\n";
    // In the file the music line reads $HOME/My \"Music\"/ and loses both its backslashes and its
    // last slash. "Bilder/../Fotos" is shortened to "Fotos" although none of these folders need
    // exist.
    const QMap<QString, QString> expected{
        {"DESKTOP", "/home/ana/Schreibtisch"}, {"DOCUMENTS", "/home/ana/Dokumente"},
        {"DOWNLOAD", "/data/downloads"},       {"PUBLICSHARE", "/home/ana"},
        {"MUSIC", "/home/ana/My \"Music\""},   {"VIDEOS", "/home/ana/Videos neu"}, // the later line wins
        {"PICTURES", "/home/ana/Fotos"},
    };
    EXPECT_EQ(parse(text, "/home/ana"), expected);
}

// Each row is parsed alone, so an empty map proves that this very line was skipped. "$HOMEDIR"
// guards against a plain prefix match, which would turn it into the home folder followed by "DIR".
TEST(UserDirs, SkipsWhatIsNotAFolderLine)
{
    struct Row {
        const char *name;
        QByteArray line;
    };
    TestTable::forEach<Row>({{"comment", "#XDG_DESKTOP_DIR=\"$HOME/Desktop\""},
                             {"relative value", "XDG_DESKTOP_DIR=\"Desktop\""},
                             {"unquoted value", "XDG_DESKTOP_DIR=$HOME/Desktop"},
                             {"no closing quote", "XDG_DESKTOP_DIR=\"$HOME/Desktop"},
                             {"not the home variable", "XDG_DESKTOP_DIR=\"$HOMEDIR/Desktop\""},
                             {"not a folder key", "XDG_DESKTOP=\"$HOME/Desktop\""},
                             {"no name", "XDG__DIR=\"$HOME/Desktop\""},
                             {"other variable", "LANG=\"de_DE\""}},
                            [](const Row &row) { EXPECT_TRUE(parse(row.line, "/home/ana").isEmpty()); });
    // Without a usable home, "$HOME" means nothing; absolute values still count.
    EXPECT_EQ(parse("XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_MUSIC_DIR=\"/m\"\n", ""),
              (QMap<QString, QString>{{"MUSIC", "/m"}}));
}

TEST(UserDirs, ReadsTheFileUnderTheConfigFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Platform::Paths paths;
    paths.home = dir.path();
    paths.configHome = dir.path() + "/config";
    // Neither the file nor its folder exists yet.
    EXPECT_TRUE(Platform::UserDirs::read(paths).isEmpty());
    QDir().mkpath(paths.configHome);
    QFile f(paths.configHome + "/user-dirs.dirs");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("XDG_DOCUMENTS_DIR=\"$HOME/Arbeit\"\n");
    // Closing flushes QFile's buffer; without it, read could find the file still empty.
    f.close();
    EXPECT_EQ(Platform::UserDirs::read(paths), (QMap<QString, QString>{{"DOCUMENTS", dir.path() + "/Arbeit"}}));
}

TEST(UserDirs, HostileFilesAreReadBoundedOrNotAtAll)
{
    struct Row {
        const char *name;
        // Receives the full path of the settings file. The test itself does not create the config
        // folder, so this has to.
        std::function<void(const QString &path)> plant;
        qsizetype folders;
    };
    TestTable::forEach<Row>(
        {
            // Only the first 64 KiB count: the line past them is not read.
            {"huge",
             [](const QString &p) {
                 HostileFiles::text(p,
                                    HostileFiles::repeated("# padding\n", 64 * 1024) + "XDG_MUSIC_DIR=\"$HOME/m\"\n");
             },
             0},
            {"many small lines",
             [](const QString &p) {
                 QByteArray text;
                 // A line is at most 18 bytes, so 60 KiB take more than 3400 of them and every
                 // name from N0 to N999 occurs. Repeats replace one another, which leaves 1000
                 // entries. The text ends just past 60 KiB, below the 64 KiB limit, so no line is
                 // cut off.
                 for (int i = 0; text.size() < 60 * 1024; ++i)
                     text += "XDG_N" + QByteArray::number(i % 1000) + "_DIR=\"/x\"\n";
                 HostileFiles::text(p, text);
             },
             1000},
            {"link to /dev/zero", &HostileFiles::zeroLink, 0},
            {"FIFO", &HostileFiles::fifo, 0},
        },
        [](const Row &row) {
            QTemporaryDir dir;
            Platform::Paths paths;
            paths.home = dir.path();
            paths.configHome = dir.path() + "/config";
            row.plant(paths.configHome + "/user-dirs.dirs");
            // Declared outside the lambda so that the result can still be counted after the
            // guarded call.
            QMap<QString, QString> folders;
            EXPECT_TRUE(finishesWithoutRescue(paths.configHome + "/user-dirs.dirs",
                                              [&] { folders = Platform::UserDirs::read(paths); }));
            // Zero fits a file that was refused as well as one read up to a limit without finding
            // a folder line.
            EXPECT_EQ(folders.size(), row.folders);
        });
}

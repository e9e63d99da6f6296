/*
 * Checks how an icon name and a size in pixels become a file on disk. The first tests call the
 * pieces directly: the order of base folders, size matching and index parsing. The later ones go
 * through Lookup, whose find returns a path or nothing. Two of those read a fixture tree; the rest
 * build themes in a temporary folder, where files must be in place before the find that should see
 * them, because the lookup remembers a miss.
 */
#include "Platform/desktop/IconTheme.h"
#include "common/FifoWatchdog.h"
#include "common/HostileFiles.h"
#include "common/Table.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

using Platform::IconTheme::Directory;
using Platform::IconTheme::Lookup;

namespace {

const QString root = QStringLiteral(FERROWICK_FIXTURES "/icon-themes");

QStringList bases() { return {root + QStringLiteral("/share/icons"), root + QStringLiteral("/pixmaps")}; }

// The part of a found file below the fixture root.
QString found(Lookup &lookup, const QString &name, int size)
{
    const auto file = lookup.find(name, size);
    // The prefix and its slash are cut by length alone, so a path from outside root would lose its
    // first characters unnoticed.
    return file ? file->mid(root.size() + 1) : QStringLiteral("(none)");
}

// The part of a found file below `base`, as text a failure can show.
std::string inBase(const std::optional<QString> &file, const QString &base)
{
    return file ? file->mid(base.size() + 1).toStdString() : "(none)";
}

} // namespace

TEST(IconTheme, BaseFoldersFollowTheDataFolders)
{
    Platform::Paths paths;
    paths.home = QStringLiteral("/home/u");
    paths.dataHome = QStringLiteral("/home/u/.local/share");
    paths.dataDirs = {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")};
    // The order is part of the check: home, the user's data folder, then the system ones as
    // listed, with pixmaps once at the end.
    EXPECT_EQ(Platform::IconTheme::baseDirs(paths),
              (QStringList{"/home/u/.icons", "/home/u/.local/share/icons", "/usr/local/share/icons", "/usr/share/icons",
                           "/usr/share/pixmaps"}));
}

TEST(IconTheme, DirectorySizesMatchAndMeasureDistance)
{
    auto dir = [](Directory::Type type, int size, int min, int max, int threshold, int scale = 1) {
        Directory d;
        d.type = type;
        d.size = size;
        d.minSize = min;
        d.maxSize = max;
        d.threshold = threshold;
        d.scale = scale;
        return d;
    };
    struct Row {
        const char *name;
        Directory dir;
        int size;
        int scale;
        bool matches;
        int distance;
    };
    // Distance runs from the nearest edge of the range a folder serves, in size times scale.
    // Threshold 32 with 2 to spare reaches 34, so 40 is 6 away; scalable up to 96 is 32 away from
    // 128. In the last row the folder counts as 48 times 2, or 96, against 48 asked for: 48 away,
    // and no match although the plain sizes agree.
    TestTable::forEach<Row>(
        {
            {"fixed exact", dir(Directory::Type::fixed, 48, 48, 48, 2), 48, 1, true, 0},
            {"fixed off", dir(Directory::Type::fixed, 48, 48, 48, 2), 64, 1, false, 16},
            {"scalable inside", dir(Directory::Type::scalable, 64, 8, 512, 2), 128, 1, true, 0},
            {"scalable below", dir(Directory::Type::scalable, 64, 32, 512, 2), 16, 1, false, 16},
            {"scalable above", dir(Directory::Type::scalable, 64, 8, 96, 2), 128, 1, false, 32},
            {"threshold inside", dir(Directory::Type::threshold, 32, 32, 32, 2), 34, 1, true, 0},
            {"threshold outside", dir(Directory::Type::threshold, 32, 32, 32, 2), 40, 1, false, 6},
            {"other scale", dir(Directory::Type::fixed, 48, 48, 48, 2, 2), 48, 1, false, 48},
        },
        [](const Row &r) {
            EXPECT_EQ(r.dir.matchesSize(r.size, r.scale), r.matches);
            EXPECT_EQ(r.dir.sizeDistance(r.size, r.scale), r.distance);
        });
}

TEST(IconTheme, IndexNeedsItsGroupAndSizedDirectories)
{
    EXPECT_FALSE(Platform::IconTheme::parseIndex("x", "Name=No group\n"));
    // Three folders are listed and one survives: nosize has a group but no Size, and nogroup has
    // no group at all.
    const auto theme = Platform::IconTheme::parseIndex(
        "t", "[Icon Theme]\nInherits=a, b\nDirectories=ok,nosize,nogroup\n[ok]\nSize=24\n[nosize]\nType=Fixed\n");
    ASSERT_TRUE(theme);
    EXPECT_EQ(theme->inherits, (QStringList{"a", "b"}));
    ASSERT_EQ(theme->directories.size(), 1);
    const Directory &d = theme->directories.first();
    EXPECT_EQ(d.path, "ok");
    EXPECT_EQ(d.type, Directory::Type::threshold); // the default type
    // The index gives none of these three values: the threshold falls back to 2, and both limits
    // fall back to Size, 24.
    EXPECT_EQ(d.threshold, 2);
    EXPECT_EQ(d.minSize, 24);
    EXPECT_EQ(d.maxSize, 24);
}

TEST(IconTheme, FindsThroughThemesParentsHicolorAndPixmaps)
{
    Lookup lookup(bases(), {QStringLiteral("Fancy")});
    struct Row {
        const char *name;
        int size;
        const char *expected;
    };
    TestTable::forEach<Row>(
        {
            {"both", 48, "share/icons/Fancy/48x48/apps/both.svg"},                     // an exact fixed size
            {"both", 128, "share/icons/Fancy/scalable/apps/both.svg"},                 // inside the scalable range
            {"only48", 128, "share/icons/Fancy/48x48/apps/only48.svg"},                // the closest there is
            {"base-only", 128, "share/icons/Base/32x32/apps/base-only.svg"},           // from the parent theme
            {"fixture-app", 128, "share/icons/hicolor/scalable/apps/fixture-app.svg"}, // hicolor last
            {"bare-name", 128, "pixmaps/bare-name.svg"},                               // a bare file in a base folder
            {"bare-name.svg", 128, "pixmaps/bare-name.svg"},                           // named with its extension
            {"fixture-app.svg", 128, "share/icons/hicolor/scalable/apps/fixture-app.svg"},
            {"missing", 128, "(none)"},
            {"../Fancy/48x48/apps/both", 48, "(none)"}, // no climbing out of the themes
            {"", 48, "(none)"},
        },
        [&](const Row &r) { EXPECT_EQ(found(lookup, r.name, r.size), r.expected); });
}

TEST(IconTheme, AbsoluteNamesAreFilesAndThemeNamesStayInside)
{
    Lookup lookup(bases(), {QStringLiteral("../icons/Fancy"), QStringLiteral("Base")});
    // The first name would lead to a real theme folder, yet it is dropped because it climbs out by
    // a path. hicolor is added without being asked for.
    EXPECT_EQ(lookup.themes(), (QStringList{"Base", "hicolor"}));
    const QString file = root + QStringLiteral("/pixmaps/bare-name.svg");
    EXPECT_EQ(lookup.find(file, 48), file);
    EXPECT_FALSE(lookup.find(root + QStringLiteral("/pixmaps/none.svg"), 48));
    // Base inherits Fancy, which inherits Base again: the loop ends.
    EXPECT_EQ(found(lookup, "both", 48), "share/icons/Fancy/48x48/apps/both.svg");
    // A miss is the harder case for the loop, since no hit can end the walk early.
    EXPECT_EQ(found(lookup, "nowhere", 48), "(none)");
}

TEST(IconTheme, HostileIndexFilesAreNotReadAndKeepLookupsBounded)
{
    // A theme of the user's own, in front of the fixture themes, with an
    // icon beside its index so only the index decides.
    QByteArray manyFolders = "[Icon Theme]\nDirectories=";
    QByteArray groups;
    // The index is well formed and merely long. It never lists apps, the folder where the planted
    // icon lies.
    for (int i = 0; i < 10000; ++i) {
        manyFolders += "d" + QByteArray::number(i) + ",";
        groups += "[d" + QByteArray::number(i) + "]\nSize=48\n";
    }
    manyFolders += "\n" + groups;
    struct Row {
        const char *name;
        std::function<void(const QString &path)> plant;
    };
    TestTable::forEach<Row>(
        {
            {"huge",
             [](const QString &p) {
                 // The valid part comes first, so a reader that parsed just the start of the file
                 // would list apps and find the icon. Finding nothing means the index was refused
                 // whole.
                 HostileFiles::text(p, "[Icon Theme]\nDirectories=apps\n[apps]\nSize=48\n" +
                                           HostileFiles::repeated("# padding\n", 300 * 1024));
             }},
            {"many small folders", [&](const QString &p) { HostileFiles::text(p, manyFolders); }},
            {"link to /dev/zero", &HostileFiles::zeroLink},
            {"FIFO", &HostileFiles::fifo},
        },
        [](const Row &row) {
            QTemporaryDir home;
            const QString base = home.path() + "/.icons";
            row.plant(base + "/hicolor/index.theme");
            HostileFiles::text(base + "/hicolor/apps/planted.png", "png");
            Lookup lookup({base}, {"hicolor"});
            std::optional<QString> file;
            // The result leaves through a captured variable. It starts out empty, so the nullopt
            // check below proves something only together with this one, that the lookup finished.
            EXPECT_TRUE(
                finishesWithoutRescue(base + "/hicolor/index.theme", [&] { file = lookup.find("planted", 48); }));
            EXPECT_EQ(file, std::nullopt);
        });

    // Parsed directly, the same index is cut and not rejected: the first 4096 folders stay, d0 to
    // d4095.
    const auto theme = Platform::IconTheme::parseIndex("many", manyFolders);
    ASSERT_TRUE(theme.has_value());
    EXPECT_EQ(theme->directories.size(), Platform::IconTheme::maxDirectories);
    EXPECT_EQ(theme->directories.last().path, "d4095");
}

// A chain of themes, each inheriting the next, is walked only so far: an
// icon that only the end of a long or wide chain holds comes from hicolor,
// which is always reached, instead of after every folder of every theme.
TEST(IconTheme, AChainOfThemesIsWalkedOnlySoFar)
{
    struct Row {
        const char *name;
        int themes;
        int foldersPerTheme;
    };
    TestTable::forEach<Row>(
        {
            {"long chain of small themes", 300, 1},
            {"short chain of the widest themes", 8, int(Platform::IconTheme::maxDirectories)},
        },
        [](const Row &row) {
            QTemporaryDir home;
            const QString base = home.path() + "/.icons";
            QByteArray folders = "Directories=";
            QByteArray groups;
            for (int i = 0; i < row.foldersPerTheme; ++i) {
                folders += "d" + QByteArray::number(i) + ",";
                groups += "[d" + QByteArray::number(i) + "]\nSize=48\n";
            }
            // Theme t names t + 1 as its parent. The last one names a theme that is never made,
            // which ends the chain.
            for (int t = 0; t < row.themes; ++t) {
                const QString theme = base + "/t" + QString::number(t);
                HostileFiles::text(theme + "/index.theme", "[Icon Theme]\nInherits=t" + QByteArray::number(t + 1) +
                                                               "\n" + folders + "\n" + groups);
            }
            // The icon lies at the very end: t299/d0 in the first row, t7/d4095 in the second,
            // whose 8 themes hold 32768 folders together.
            const QString last = base + "/t" + QString::number(row.themes - 1) + "/d" +
                                 QString::number(row.foldersPerTheme - 1) + "/deep.png";
            HostileFiles::text(last, "png");
            // This copy ranks below the one in the chain, so getting it back shows that the walk
            // stopped before the chain's end.
            HostileFiles::text(base + "/hicolor/index.theme", "[Icon Theme]\nDirectories=apps\n[apps]\nSize=48\n");
            HostileFiles::text(base + "/hicolor/apps/deep.png", "png");

            Lookup lookup({base}, {"t0"});
            EXPECT_EQ(inBase(lookup.find("deep", 48), base), "hicolor/apps/deep.png");
        });
}

// A name found nowhere is remembered: asking again walks no theme, so an
// icon put in place meanwhile is not seen by this lookup.
TEST(IconTheme, ANameFoundNowhereIsRememberedForItsSize)
{
    QTemporaryDir home;
    const QString base = home.path() + "/.icons";
    HostileFiles::text(base + "/hicolor/index.theme", "[Icon Theme]\nDirectories=apps\n[apps]\nSize=48\n");
    ASSERT_TRUE(QDir().mkpath(base + "/hicolor/apps"));
    Lookup lookup({base}, {});
    EXPECT_EQ(inBase(lookup.find("late", 48), base), "(none)");
    HostileFiles::text(base + "/hicolor/apps/late.png", "png");
    EXPECT_EQ(inBase(lookup.find("late", 48), base), "(none)");
    // The miss is kept for name and size together, so 64 starts a new walk. The folder serves 48
    // give or take 2, so the icon comes back as the closest, 14 away, and not as a match.
    EXPECT_EQ(inBase(lookup.find("late", 64), base), "hicolor/apps/late.png"); // another size was not asked for
}

#include "Core/DuplicateGrouper.h"
#include "common/Table.h"

#include <QHash>
#include <QSet>
#include <gtest/gtest.h>

using namespace Core;

namespace {

FileEntry file(const QString &path, quint64 size, double modified = 0) { return FileEntry{path, size, Date{modified}}; }

FileEntry link(const QString &path, quint64 size, quint64 device, quint64 inode)
{
    FileEntry f = file(path, size);
    f.device = device;
    f.inode = inode;
    return f;
}

QStringList paths(const QList<FileEntry> &files)
{
    QStringList out;
    for (const auto &f : files)
        out << f.path;
    return out;
}

QList<QStringList> paths(const QList<DuplicateGrouper::Group> &groups)
{
    QList<QStringList> out;
    for (const auto &g : groups)
        out << paths(g);
    return out;
}

} // namespace

TEST(DuplicateGrouper, SizeBucketsKeepEqualSizesOfAtLeastMinimum)
{
    const QList<FileEntry> files{file("/a", 5),  file("/e1", 0), file("/b", 7), file("/c", 5),
                                 file("/e2", 0), file("/d", 4),  file("/f", 4)};
    // minSize 0 keeps empty files; a size nobody shares forms no bucket.
    EXPECT_EQ(paths(DuplicateGrouper::sizeBuckets(files, 0)),
              (QList<QStringList>{{"/a", "/c"}, {"/e1", "/e2"}, {"/d", "/f"}}));
    // A file of exactly minSize stays; smaller ones go.
    EXPECT_EQ(paths(DuplicateGrouper::sizeBuckets(files, 5)), (QList<QStringList>{{"/a", "/c"}}));
    EXPECT_TRUE(DuplicateGrouper::sizeBuckets({}, 0).isEmpty());
}

TEST(DuplicateGrouper, RefineSplitsByHashAndDropsUnhashed)
{
    const QList<FileEntry> group{file("/a", 1), file("/b", 1), file("/c", 1), file("/d", 1), file("/x", 1)};
    const QHash<QString, QString> hashes{{"/a", "h1"}, {"/b", "h2"}, {"/c", "h1"}, {"/d", "h2"}};
    QStringList asked;
    const auto groups = DuplicateGrouper::refine(group, [&](const FileEntry &f) -> std::optional<QString> {
        asked << f.path;
        if (!hashes.contains(f.path))
            return std::nullopt;
        return hashes.value(f.path);
    });
    EXPECT_EQ(asked, (QStringList{"/a", "/b", "/c", "/d", "/x"})); // once each, in order
    EXPECT_EQ(paths(groups), (QList<QStringList>{{"/a", "/c"}, {"/b", "/d"}}));

    // Fewer than two files sharing a hash: no group at all.
    const auto none = DuplicateGrouper::refine(group, [](const FileEntry &f) -> std::optional<QString> {
        if (f.path == "/a")
            return std::nullopt;
        return f.path;
    });
    EXPECT_TRUE(none.isEmpty());
}

TEST(DuplicateGrouper, HardLinksAreOnePhysicalFile)
{
    // Two names of one inode are not duplicates of each other.
    EXPECT_TRUE(DuplicateGrouper::sizeBuckets({link("/a", 9, 1, 100), link("/b", 9, 1, 100)}, 0).isEmpty());

    // With a real copy beside them, the file counts once, under its first name.
    const QList<FileEntry> files{link("/a", 9, 1, 100), link("/b", 9, 1, 100), link("/copy", 9, 1, 200)};
    const auto buckets = DuplicateGrouper::sizeBuckets(files, 0);
    EXPECT_EQ(paths(buckets), (QList<QStringList>{{"/a", "/copy"}}));

    // The same inode number on another device, or unknown identities, are separate files.
    EXPECT_EQ(DuplicateGrouper::sizeBuckets({link("/a", 9, 1, 100), link("/b", 9, 2, 100)}, 0).size(), 1);
    EXPECT_EQ(DuplicateGrouper::sizeBuckets({file("/a", 9), file("/b", 9)}, 0).size(), 1);

    // refine hashes each physical file once and never pairs a file with itself.
    int calls = 0;
    const auto refined = DuplicateGrouper::refine(files, [&](const FileEntry &) -> std::optional<QString> {
        ++calls;
        return QStringLiteral("same");
    });
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(paths(refined), (QList<QStringList>{{"/a", "/copy"}}));
    EXPECT_TRUE(DuplicateGrouper::refine({link("/a", 9, 1, 100), link("/b", 9, 1, 100)}, [](const FileEntry &) {
                    return std::optional<QString>("h");
                }).isEmpty());
}

TEST(DuplicateGrouper, RefineByPlaceKeepsTheGivenOrderAndOrdersGroupsByFirstMember)
{
    struct Row {
        const char *name;
        DuplicateGrouper::Members members;
        QHash<qsizetype, int> keys; // a place without a key drops out
        std::vector<DuplicateGrouper::Members> groups;
    };
    TestTable::forEach<Row>(
        {
            {"none", {}, {}, {}},
            {"all one key", {4, 2, 9}, {{4, 1}, {2, 1}, {9, 1}}, {{4, 2, 9}}},
            // Keys sort the other way round from the places: the groups still
            // come in the order of their first member, each member in order.
            {"interleaved", {0, 1, 2, 3, 5}, {{0, 9}, {1, 3}, {2, 9}, {3, 3}, {5, 9}}, {{0, 2, 5}, {1, 3}}},
            {"singletons and unkeyed drop out", {1, 2, 3, 4}, {{1, 7}, {2, 8}, {4, 7}}, {{1, 4}}},
        },
        [](const Row &r) {
            const auto groups = DuplicateGrouper::refineAt(r.members, [&](qsizetype at) -> const int * {
                const auto it = r.keys.constFind(at);
                return it == r.keys.constEnd() ? nullptr : &*it;
            });
            EXPECT_EQ(groups, r.groups);
        });
}

TEST(DuplicateGrouper, SuggestedRemovalsKeepOldestThenShortestThenFirst)
{
    struct Row {
        const char *name;
        QList<FileEntry> files;
        QStringList removed;
    };
    TestTable::forEach<Row>(
        {
            {"empty", {}, {}},
            {"single", {file("/a", 1)}, {}},
            {"oldest kept", {file("/new", 1, 20), file("/old-but-long", 1, 10), file("/mid", 1, 15)}, {"/new", "/mid"}},
            {"tie: shorter path", {file("/longer", 1, 5), file("/short", 1, 5)}, {"/longer"}},
            {"tie: same length, first", {file("/b", 1, 5), file("/a", 1, 5)}, {"/a"}},
            // Length counts user-perceived characters: e + combining acute is one.
            {"characters, not code units",
             {file(QString::fromUtf8("/ab"), 1, 5), file(QString::fromUtf8("/e\u0301"), 1, 5)},
             {"/ab"}},
        },
        [](const Row &r) {
            EXPECT_EQ(paths(DuplicateGrouper::suggestedRemovals(DuplicateSet{"s", r.files})), r.removed);
        });
}

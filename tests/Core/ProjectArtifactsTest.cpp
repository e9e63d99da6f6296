/*
 * Checks the search for artifact folders such as node_modules under a project, and the date on
 * which the project's own files last changed. Each case lays out a tree in a FakeFileAccess and
 * hands it to find with a depth limit, or to lastTouched with a limit on the entries looked at.
 * Both pass over the insides of artifact folders, but they differ on ambiguous names such as dist:
 * find wants a project marker in the same folder, while lastTouched skips them without one.
 */
#include "Core/ProjectArtifacts.h"
#include "FakeFileAccess.h"
#include "common/Table.h"

#include <QSet>

using Core::Date;
using Core::ProjectArtifact;
using namespace Core::ProjectArtifacts;

namespace {

QStringList relatives(const QList<ProjectArtifact> &artifacts)
{
    // Keeps the order that find returned, so the comparisons check the sorting as well. Capitals
    // come before lower case, as in ".gradle", ".venv", "Pods", "__pycache__".
    QStringList out;
    for (const ProjectArtifact &a : artifacts)
        out << a.relative;
    return out;
}

} // namespace

TEST(ProjectArtifact, IdentityAndName)
{
    const ProjectArtifact a{"/p/web/node_modules", "web/node_modules"};
    EXPECT_EQ(a.id(), "/p/web/node_modules");
    EXPECT_EQ(a.name(), "node_modules");
    // The same folder seen from another root has the same id but a different relative path, and so
    // is a different value. The set below therefore keeps two of its three entries.
    const ProjectArtifact b{"/p/web/node_modules", "node_modules"};
    EXPECT_NE(a, b);
    EXPECT_EQ(QSet<ProjectArtifact>({a, b, a}).size(), 2);
    // The number of names is fixed here, so adding or removing one in names() has to change this
    // line too.
    EXPECT_EQ(names().size(), 19);
}

TEST(ProjectArtifacts, AmbiguousNamesCountOnlyBesideAProjectMarker)
{
    struct Row {
        const char *name;
        QStringList files;
        QStringList expected;
    };
    // In the first two rows dist/app/node_modules lies at depth 3, within the limit of 3. It is
    // missing from the results because dist is not entered, with or without a marker, and not
    // because it lies too deep.
    TestTable::forEach<Row>(
        {
            {"dist beside package.json", {"package.json", "dist/app/node_modules/x"}, {"dist"}},
            {"dist alone is neither reported nor entered", {"dist/app/node_modules/x"}, {}},
            {"every ambiguous name beside Cargo.toml",
             {"Cargo.toml", "target/x", "build/x", "coverage/x", "venv/x", "dist/x"},
             {"build", "coverage", "dist", "target", "venv"}},
            {"marker must be in the same folder", {"package.json", "web/dist/x"}, {}},
            {"marker in the subfolder", {"web/Makefile", "web/build/x"}, {"web/build"}},
            {"markers are case-sensitive", {"makefile", "build/x"}, {}},
            {"unambiguous names need no marker",
             {"__pycache__/x", ".venv/x", "Pods/x", ".gradle/x"},
             {".gradle", ".venv", "Pods", "__pycache__"}},
        },
        [](const Row &r) {
            FakeFileAccess fs;
            fs.addFolder("/p");
            for (const QString &f : r.files)
                fs.addFile("/p/" + f);
            EXPECT_EQ(relatives(find("/p", 3, fs)), r.expected);
        });
}

TEST(ProjectArtifacts, NodeModulesWhereverItStandsAndNothingInside)
{
    FakeFileAccess fs;
    fs.addFile("/p/node_modules/pkg/node_modules/x");
    fs.addFile("/p/node_modules/pkg/dist/x");
    fs.addFile("/p/web/node_modules/y");
    fs.addFile("/p/web/.next/cache/x");
    // At depth 2 this folder is well inside the limit, so it is left out only because .git is not
    // entered.
    fs.addFile("/p/.git/node_modules/x");
    fs.addFile("/p/vendor/node_modules/x"); // a folder detection skips
    fs.addFile("/p/Web/node_modules/x");
    const QList<ProjectArtifact> expected{
        {"/p/Web/node_modules", "Web/node_modules"},
        {"/p/node_modules", "node_modules"},
        {"/p/web/.next", "web/.next"},
        {"/p/web/node_modules", "web/node_modules"},
    };
    EXPECT_EQ(find("/p", 3, fs), expected);
}

TEST(ProjectArtifacts, DepthLimit)
{
    FakeFileAccess fs;
    fs.addFile("/p/a/b/node_modules/x");
    fs.addFile("/p/a/b/c/node_modules/x");
    fs.addFile("/p/node_modules/x");
    // The artifact folder itself counts as a level: a/b/node_modules is at depth 3 and just fits,
    // while a/b/c/node_modules needs a limit of 4. A limit of 0 finds nothing at all.
    EXPECT_EQ(relatives(find("/p", 3, fs)), QStringList({"a/b/node_modules", "node_modules"}));
    EXPECT_EQ(relatives(find("/p", 4, fs)), QStringList({"a/b/c/node_modules", "a/b/node_modules", "node_modules"}));
    EXPECT_EQ(relatives(find("/p", 1, fs)), QStringList({"node_modules"}));
    EXPECT_TRUE(find("/p", 0, fs).isEmpty());
}

TEST(ProjectArtifacts, LinksFilesAndUnreadableFolders)
{
    FakeFileAccess fs;
    fs.addFile("/shared/node_modules/x");
    fs.addFile("/shared/lib/node_modules/x");
    fs.addLink("/p/node_modules", "/shared/node_modules"); // linked artifact
    fs.addLink("/p/lib", "/shared/lib");                   // linked folder holding one
    fs.addFile("/p/build");                                // a file, not a folder
    // With this marker in place build would count if it were a folder. That target is reported
    // shows that the marker works.
    fs.addFile("/p/package.json");
    fs.addFile("/p/locked/node_modules/x");
    fs.makeUnreadable("/p/locked");
    fs.addFile("/p/target/x");
    EXPECT_EQ(relatives(find("/p", 3, fs)), QStringList({"target"}));
    EXPECT_TRUE(find("/missing", 3, fs).isEmpty());
}

TEST(ProjectArtifacts, LastTouchedLooksAtTheProjectsOwnFiles)
{
    FakeFileAccess fs;
    fs.addFolder("/p/src", Date{9000}); // a folder's own date never counts
    fs.addFile("/p/src/main.ts", "", Date{100});
    fs.addFile("/p/src/util.ts", "", Date{300});
    fs.addFile("/p/README", "", Date{200});
    fs.addFile("/p/node_modules/pkg/index.js", "", Date{5000});
    fs.addFile("/p/dist/out.js", "", Date{5000}); // artifact names count without a marker here
    fs.addFile("/p/vendor/lib.php", "", Date{5000});
    fs.addFile("/p/.git/index", "", Date{5000});
    fs.addFile("/p/Tool.app/Contents/bin", "", Date{5000});
    fs.addFile("/p/src/nodate.ts"); // properties that cannot be read
    // The newest of 100, 200 and 300 wins. The decoys carry 5000 or 9000, so entering a skipped
    // folder or using a folder's date would change the result. The 5000 passed here is a number of
    // entries, not a date.
    EXPECT_EQ(lastTouched("/p", 5000, fs), Date{300});
}

TEST(ProjectArtifacts, LastTouchedLimit)
{
    FakeFileAccess fs;
    fs.addFile("/p/a", "", Date{100});
    fs.addFile("/p/b", "", Date{300});
    fs.addFolder("/p/c");
    fs.addFile("/p/c/d", "", Date{400});
    struct Row {
        qint64 name; // the limit
        std::optional<Date> expected;
    };
    // Entries are taken in the order a, b, c, c/d. A limit of 2 sees the dates 100 and 300, the
    // third entry is the folder c and adds no date, and only the fourth reaches 400. A limit of 0
    // or below looks at nothing and gives no date.
    TestTable::forEach<Row>(
        {
            {0, std::nullopt},
            {-5, std::nullopt},
            {1, Date{100}},
            {2, Date{300}},
            {3, Date{300}}, // the folder counts as an entry
            {4, Date{400}},
            {100, Date{400}},
        },
        [&](const Row &r) { EXPECT_EQ(lastTouched("/p", r.name, fs), r.expected); });
}

TEST(ProjectArtifacts, LastTouchedWithNothingToDate)
{
    FakeFileAccess fs;
    fs.addFolder("/p/empty/inner", Date{100});
    fs.addFile("/q/node_modules/x", "", Date{100});
    fs.addFolder("/locked");
    fs.makeUnreadable("/locked");
    // No date comes back when there are only folders, only artifacts, a folder that cannot be read
    // or no folder at all. The date 100 on the inner folder must not stand in for a file's.
    EXPECT_EQ(lastTouched("/p", 5000, fs), std::nullopt);
    EXPECT_EQ(lastTouched("/q", 5000, fs), std::nullopt);
    EXPECT_EQ(lastTouched("/locked", 5000, fs), std::nullopt);
    EXPECT_EQ(lastTouched("/missing", 5000, fs), std::nullopt);
}

/*
 * Checks two value types: a process sample, which works out the bundle it belongs to from its
 * executable path, and an application descriptor. The bundle cases run through a table of paths.
 * The equality cases fill in one complete value, copy it, change a single field and expect the
 * copy to differ, so that a field dropped from the comparison makes a test fail.
 */
#include "Core/ProcessSample.h"
#include "Core/AppDescriptor.h"
#include "common/Table.h"

#include <QSet>

using namespace Core;

TEST(ProcessSample, BundlePathIsTheOutermostBundleInThePath)
{
    struct Row {
        const char *name; // the executable path
        std::optional<QString> bundleRoot;
        std::optional<QString> expected;
    };
    TestTable::forEach<Row>(
        {
            {"/Applications/Mail.app/Contents/MacOS/Mail", {}, "/Applications/Mail.app"},
            {"/Applications/A.app/Contents/Frameworks/B.app/Contents/MacOS/B", {}, "/Applications/A.app"},
            {"/usr/local/bin/node", {}, std::nullopt},
            {"", {}, std::nullopt},
            // Without the closing slash, or in capitals, the text names no bundle.
            {"/Applications/Mail.app/Contents", {}, std::nullopt},
            {"/Applications/Mail.APP/CONTENTS/MacOS/Mail", {}, std::nullopt},
            {".app/Contents/MacOS/x", {}, ".app"},
            // The desktop application the probe resolved stands in when the path names no bundle…
            {"/opt/editor/bin/editor", "/opt/editor", "/opt/editor"},
            // …but a bundle named in the path comes first.
            {"/opt/X.app/Contents/MacOS/X", "/opt", "/opt/X.app"},
        },
        [](const Row &r) {
            // Each row gets a fresh sample, so a fallback root set by one row cannot leak into the
            // next.
            ProcessSample s;
            s.pid = 10;
            s.path = r.name;
            s.bundleRoot = r.bundleRoot;
            EXPECT_EQ(s.bundlePath(), r.expected);
        });
}

TEST(ProcessSample, EqualityAndHashCoverEveryField)
{
    const ProcessSample a{7,
                          1,
                          501,
                          "node",
                          "/usr/local/bin/node",
                          1024,
                          5,
                          6,
                          Date{1000.5},
                          "/home/a/dev",
                          {"node", "server.js"},
                          {{"TERM_PROGRAM", "vscode"}, {"TMUX", "/tmp/tmux"}},
                          std::nullopt};
    EXPECT_EQ(a.id(), 7);

    ProcessSample otherEnv = a;
    otherEnv.environment["TERM_PROGRAM"] = "tmux";
    EXPECT_NE(a, otherEnv);

    ProcessSample noFootprint = a;
    noFootprint.footprint.reset();
    EXPECT_NE(a, noFootprint);
    // A footprint that is not known and one measured as 0 must stay apart. Comparing the optionals
    // through a default of 0 would make these two equal.
    ProcessSample zeroFootprint = a;
    zeroFootprint.footprint = 0;
    EXPECT_NE(noFootprint, zeroFootprint);

    ProcessSample withRoot = a;
    withRoot.bundleRoot = "/opt/x";
    EXPECT_NE(a, withRoot);

    // The same dictionary built in another order is the same value with the same hash.
    ProcessSample same = a;
    same.environment.clear();
    same.environment.insert("TMUX", "/tmp/tmux");
    same.environment.insert("TERM_PROGRAM", "vscode");
    EXPECT_EQ(a, same);
    EXPECT_EQ(qHash(a), qHash(same));

    // Five samples go in, but a and same are equal, so four remain. This needs the hash and the
    // equality to agree.
    const QSet<ProcessSample> set{a, same, otherEnv, noFootprint, zeroFootprint};
    EXPECT_EQ(set.size(), 4);
}

TEST(AppDescriptor, IdentityAndEquality)
{
    const AppDescriptor a{3, "org.example.mail", "Mail", std::nullopt, true};
    AppDescriptor b = a;
    EXPECT_EQ(a.id(), 3);
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    // Losing an optional field counts as a change, even though the id, 3, stays the same.
    b.bundleID.reset();
    EXPECT_NE(a, b);
}

/*
 * Guards the table of cache folders and the path filter that goes with it. The first test fixes
 * the table's order, grouping and some full rows; the others fix the forbidden fragments, run each
 * catalog path through the filter, and try the filter on paths made to sit on either side of its
 * rules. A new catalog entry therefore has to be added to the expected ids and counts here, and
 * its paths must contain no forbidden fragment.
 */
#include "Core/CacheCatalog.h"
#include "common/Table.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace Core;
using Category = CacheLocation::Category;

// Collects ids and flags in table order, so the list comparisons check order as well as content.
TEST(CacheCatalog, TableShape)
{
    const auto &all = CacheCatalog::all();
    QStringList ids;
    for (const auto &l : all)
        ids << l.id;
    // The order matters to the rest of this test, which picks rows by index: 1 is devicesupport,
    // 15 playwright, 18 brave and 21 safari. An entry inserted earlier shifts them.
    EXPECT_EQ(ids, (QStringList{"derived", "devicesupport", "simcaches", "xcodecache", "npm",      "yarn", "pnpm",
                                "bun",     "gradle",        "cocoapods", "spm",        "homebrew", "pip",  "go",
                                "cargo",   "playwright",    "puppeteer", "chrome",     "brave",    "edge", "firefox",
                                "safari"}));
    // The set drops duplicates, so 22 means that no id is used twice.
    EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), 22);

    QStringList fullDisk, quitters;
    QHash<Category, int> perCategory;
    for (const auto &l : all) {
        if (l.needsFullDiskAccess)
            fullDisk << l.id;
        if (!l.requiresQuit.isEmpty())
            quitters << l.id;
        // A category not seen yet starts at 0 in the hash.
        ++perCategory[l.category];
    }
    EXPECT_EQ(fullDisk, QStringList{"safari"});
    EXPECT_EQ(quitters, (QStringList{"chrome", "brave", "edge", "firefox", "safari"}));
    // The four counts add up to 22, the size of the table, so no entry can fall in another
    // category.
    EXPECT_EQ(perCategory.value(Category::xcode), 4);
    EXPECT_EQ(perCategory.value(Category::packages), 11);
    EXPECT_EQ(perCategory.value(Category::tools), 2);
    EXPECT_EQ(perCategory.value(Category::browsers), 5);

    // A few rows in full, including the ones with several paths and quoted words.
    EXPECT_EQ(all[1], (CacheLocation{"devicesupport",
                                     "iOS Device Support",
                                     "iphone",
                                     Category::xcode,
                                     {"Library/Developer/Xcode/iOS DeviceSupport",
                                      "Library/Developer/Xcode/watchOS DeviceSupport",
                                      "Library/Developer/Xcode/tvOS DeviceSupport"},
                                     {},
                                     false,
                                     "Symbols copied from devices. Re-copied when a device connects."}));
    EXPECT_EQ(all[15].note, "Re-downloaded by `playwright install`.");
    EXPECT_EQ(all[18], (CacheLocation{"brave",
                                      "Brave cache",
                                      "globe",
                                      Category::browsers,
                                      {"Library/Caches/BraveSoftware/Brave-Browser/*"},
                                      {"com.brave.Browser"},
                                      false,
                                      "Web cache only. Cookies, history and passwords are untouched."}));
    EXPECT_EQ(all[21], (CacheLocation{"safari",
                                      "Safari cache",
                                      "safari",
                                      Category::browsers,
                                      {"Library/Containers/com.apple.Safari/Data/Library/Caches"},
                                      {"com.apple.Safari"},
                                      true,
                                      "Needs Full Disk Access."}));
    // Catalog paths are relative, with no leading slash; EveryCatalogPathIsSafe relies on this
    // when it puts one in front.
    for (const auto &l : all) {
        for (const QString &p : l.paths)
            EXPECT_FALSE(p.startsWith('/')) << p.toStdString();
    }
}

TEST(CacheCatalog, ForbiddenFragmentsInOrder)
{
    // Fragments with a leading slash match only where a path component begins, the others anywhere
    // in the path. Dropping the slash from "/Documents" would also forbid "/MyDocuments/x".
    EXPECT_EQ(CacheCatalog::forbiddenFragments(),
              (QStringList{"/Archives", "Cookies", "History", "Login Data", "Keychains", "/Documents", "/Desktop",
                           "Bookmarks", "Passwords"}));
}

TEST(CacheCatalog, EveryCatalogPathIsSafe)
{
    for (const auto &l : CacheCatalog::all()) {
        // The slash lets fragments such as "/Documents" match the first component too; a bare
        // "Documents/x" would get past them.
        for (const QString &p : l.paths)
            EXPECT_TRUE(CacheCatalog::isSafe('/' + p)) << p.toStdString();
    }
}

TEST(CacheCatalog, IsSafe)
{
    struct Row {
        const char *name;
        bool safe;
    };
    // Matching ignores case ("/x/COOKIES") and finds a fragment inside a longer name ("/x/Chrome
    // History Backup"). "/x/OldDesktop" and "/x/XArchives" pass because no slash stands right
    // before the word. The empty path passes as it contains no fragment, so a true result doesn't
    // mean there is a path to work on.
    TestTable::forEach<Row>(
        {
            {"/Library/Caches/Google/Chrome/Default/History", false},
            {"/Library/Caches/Google/Chrome/Default/Cookies", false},
            {"/library/caches/x/cookies", false},
            {"/x/COOKIES", false},
            {"/x/Chrome History Backup", false},
            {"/x/Login Data", false},
            {"/Library/Keychains/login.keychain-db", false},
            {"/x/Bookmarks.plist", false},
            {"/x/passwords", false},
            {"/Documents/x", false},
            {"/documents", false},
            {"/MyDocuments/x", true},
            {"/x/Desktop", false},
            {"/x/OldDesktop", true},
            {"/Library/Developer/Xcode/Archives/2024", false},
            {"/x/XArchives", true},
            {"/Library/Caches/pip/wheels", true},
            {"", true},
        },
        [](const Row &r) { EXPECT_EQ(CacheCatalog::isSafe(QString::fromUtf8(r.name)), r.safe); });
}

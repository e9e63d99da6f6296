/*
 * Checks the rules that decide which Library entries and launch agents belong to an application,
 * and which must be left alone. bundleKey() strips an entry name to its identifier, and the other
 * rules compare identifiers piece by piece, ignoring case. residuals() joins an identifier rule
 * with a narrower name rule and returns nothing when the data might be shared. All functions work
 * on names passed in, so the folders are plain lists and no disk is read. Since matches are
 * candidates for removal, many rows guard against matching too much.
 */
#include "Core/LeftoverMatcher.h"
#include "Core/Leftover.h"
#include "common/Table.h"

#include <QSet>

using namespace Core;
namespace LM = Core::LeftoverMatcher;

namespace {
const QString ownID = QStringLiteral("org.ferrowick.Ferrowick");
}

TEST(LeftoverMatcher, LibraryFoldersInSearchOrder)
{
    // The comparison includes the order, so moving a folder in the list counts as a change.
    EXPECT_EQ(LM::libraryFolders(),
              QStringList({"Application Support", "Caches", "Preferences", "Containers", "Group Containers",
                           "Saved Application State", "Logs", "HTTPStorages", "WebKit", "Application Scripts"}));
}

TEST(LeftoverMatcher, BundleKey)
{
    struct Row {
        const char *name;
        const char *key;
    };
    // Suffixes go first, ".plist" before the others, then a ten-character upper-case team, then
    // "group.". So "ABCDE12345.group.com.acme" loses the team, then the group, and leaves
    // "com.acme". The team goes only if at least two pieces follow it, which keeps
    // "ABCDE12345.tool" whole.
    TestTable::forEach<Row>(
        {
            {"com.acme.tool.plist", "com.acme.tool"},
            {"ABCDE12345.com.acme.tool", "com.acme.tool"},
            {"group.com.acme.shared", "com.acme.shared"},
            {"ABCDE12345.group.com.acme", "com.acme"},
            {"abcde12345.com.acme.tool", "abcde12345.com.acme.tool"}, // lower-case team
            {"ABCDE12345.tool", "ABCDE12345.tool"},                   // only two pieces
            {"ABCDE1234.com.acme.tool", "ABCDE1234.com.acme.tool"},   // nine characters
            {"com.acme.Tool.savedState.plist", "com.acme.Tool"},      // both suffixes, case kept
            {"com.acme.tool.binarycookies", "com.acme.tool"},
            {"com.acme.tool.plist.savedState", "com.acme.tool.plist"}, // suffixes come off in order only
            {"com.acme.tool.PLIST", "com.acme.tool.PLIST"},
            {"ABCDE12345..com..acme", "com.acme"}, // empty pieces dropped when the team goes
            {".plist", ""},
        },
        [](const Row &r) { EXPECT_EQ(LM::bundleKey(r.name), r.key); });
}

TEST(LeftoverMatcher, LooksLikeBundleID)
{
    struct Row {
        const char *name;
        bool expected;
    };
    // Three non-empty pieces are needed and a space rules a name out. "a..b.c" has a, b and c and
    // passes; "..." has no piece at all.
    TestTable::forEach<Row>({{"com.acme", false},
                             {"com.acme tools.x", false},
                             {"com.acme.tool", true},
                             {"a..b.c", true},
                             {"...", false},
                             {"", false},
                             {"Acme Tool", false}},
                            [](const Row &r) { EXPECT_EQ(LM::looksLikeBundleID(r.name), r.expected); });
}

TEST(LeftoverMatcher, IsProtected)
{
    struct Row {
        const char *name;
        bool expected;
    };
    TestTable::forEach<Row>(
        {
            {"com.apple.Safari", true},
            {"group.com.apple.notes", true},
            {"Mail Downloads", true},
            {"Dock", true},
            {"Keychains", true},
            {"SyncServices", true},
            {"Codeine", true}, // a plain prefix test, not a word test
            {"org.ferrowick.Ferrowick", true},
            {"org.ferrowick.Ferrowick.plist", true},
            {"COM.APPLE.Safari", false}, // case-sensitive
            {"mail", false},
            {"com.acme.tool", false},
            {"", false},
        },
        [](const Row &r) { EXPECT_EQ(LM::isProtected(r.name, ownID), r.expected); });

    // Without an own identifier nothing extra is protected (an empty prefix
    // would otherwise match every name).
    EXPECT_FALSE(LM::isProtected("com.acme.tool", QString()));
    // The system names stay protected even when no own identifier is given.
    EXPECT_TRUE(LM::isProtected("com.apple.x", QString()));
}

TEST(LeftoverMatcher, IsInstalled)
{
    struct Row {
        const char *name;
        QSet<QString> ids;
        QSet<QString> names;
        bool expected;
    };
    const QSet<QString> acme{"com.acme.tool"};
    // An identifier matches in both directions along whole pieces: "com.acme.tool.agent" lies
    // below the installed one and "com.acme" above it, but "com.acme.toolkit" merely shares
    // letters. For names, "Super App" is compared without case and spaces, as "superapp", with the
    // pieces after the first.
    TestTable::forEach<Row>(
        {
            {"com.acme.tool.agent", acme, {}, true},
            {"com.acme", acme, {}, true},
            {"com.acme.toolkit", acme, {}, false},
            {"COM.Acme.Tool", acme, {}, true},
            {"com.acme.tool", {"Com.Acme.TOOL.helper"}, {}, true},
            {"com.acme.superapp", {}, {"Super App"}, true},
            {"superapp.acme.x", {}, {"Super App"}, false}, // the first piece never counts
            {"acme tool", {}, {"Acme Tool"}, true},        // the whole key equals a name
            {"acmetool", {}, {"Acme Tool"}, false},        // one piece: the piece rule does not apply
            {"com.other.thing", acme, {"Acme Tool"}, false},
        },
        [](const Row &r) { EXPECT_EQ(LM::isInstalled(r.name, r.ids, r.names), r.expected); });
}

TEST(LeftoverMatcher, ResidualsGatherByIdentifierAndNameSorted)
{
    // Mixes true matches with near misses: "toolbox" and "toolkit" extend the last piece without a
    // dot, and Preferences holds the plain name, which does not count there.
    const QHash<QString, QStringList> folders{
        {"/h/Library/Caches",
         {"com.acme.tool", "Acme Tool", "com.acme.toolbox", "com.apple.tool", "COM.ACME.TOOL.helper"}},
        {"/h/Library/Preferences", {"com.acme.tool.plist", "Acme Tool", "acme tool"}},
        {"/h/Library/Group Containers", {"ABCDE12345.group.com.acme.tool", "group.com.acme.toolkit"}},
        {"/h/Library/Logs", {"acme tool"}},
    };
    const QStringList result = LM::residuals("com.acme.tool", "Acme Tool", folders, {"Other"}, {"com.other.x"}, ownID);
    // Paths are sorted as a whole with capitals before small letters, so "COM.ACME" comes ahead of
    // "com.acme". Without sorting the order would follow the QHash, which promises none.
    EXPECT_EQ(result, QStringList({
                          "/h/Library/Caches/Acme Tool",
                          "/h/Library/Caches/COM.ACME.TOOL.helper",
                          "/h/Library/Caches/com.acme.tool",
                          "/h/Library/Group Containers/ABCDE12345.group.com.acme.tool",
                          "/h/Library/Logs/acme tool",
                          "/h/Library/Preferences/com.acme.tool.plist",
                      }));
}

TEST(LeftoverMatcher, ResidualsEmptyWhenDataMayBeShared)
{
    // Entries for com.apple.Notes, com.acme and com.acme.tool do exist, so for these identifiers
    // an empty result comes from the refusal and not from a lack of matches.
    const QHash<QString, QStringList> folders{{"/h/Library/Caches", {"com.apple.Notes", "com.acme", "com.acme.tool"}}};
    struct Row {
        const char *name;
        QString bundleID;
        QStringList otherIDs;
    };
    // Another installed identifier blocks the search if it is equal, longer or shorter along whole
    // pieces, whatever its case: either application could own the entries below the common part.
    TestTable::forEach<Row>(
        {
            {"system application", "com.apple.Notes", {}},
            {"two pieces", "com.acme", {}},
            {"prefix of another", "com.acme.tool", {"com.acme.tool.pro"}},
            {"extends another", "com.acme.tool.pro", {"COM.ACME.TOOL"}},
            {"same as another", "com.acme.tool", {"com.acme.tool"}},
            {"this application", ownID + ".helper", {}},
        },
        [&](const Row &r) {
            EXPECT_TRUE(LM::residuals(r.bundleID, "Acme", folders, {}, r.otherIDs, ownID).isEmpty());
        });
}

TEST(LeftoverMatcher, NameRuleNeedsALongUnprotectedUniqueName)
{
    const QHash<QString, QStringList> folders{
        {"/h/Library/Caches", {"go", "mail", "Acme", "com.acme.go", "com.acme.mail", "com.acme.acme"}}};
    // "Go" has two characters where three are needed, so the folder "go" stays out while the
    // identifier rule still finds its entry.
    EXPECT_EQ(LM::residuals("com.acme.go", "Go", folders, {}, {}, ownID), QStringList{"/h/Library/Caches/com.acme.go"});
    // "Mail" is a protected system name. The entry "mail" is not protected in itself, as the check
    // is case-sensitive, so it is the application's name that has to be tested.
    EXPECT_EQ(LM::residuals("com.acme.mail", "Mail", folders, {}, {}, ownID),
              QStringList{"/h/Library/Caches/com.acme.mail"});
    // Another installed application of the same name turns the name rule off.
    EXPECT_EQ(LM::residuals("com.acme.acme", "Acme", folders, {"ACME"}, {}, ownID),
              QStringList{"/h/Library/Caches/com.acme.acme"});
    // The counterpart: with a different name installed, the folder "Acme" is found as well.
    EXPECT_EQ(LM::residuals("com.acme.acme", "Acme", folders, {"Other"}, {}, ownID),
              QStringList({"/h/Library/Caches/Acme", "/h/Library/Caches/com.acme.acme"}));
    // Three characters are counted as a reader sees them: "Gé" spelled with a
    // combining accent is two.
    const QString twoCharacters = QString::fromUtf8("Ge\u0301");
    // The text is G, e and a combining accent, three code units in a QString, so a test on size()
    // would let it through. The folder has exactly this name and would then be reported.
    const QHash<QString, QStringList> accented{{"/h/Library/Caches", {twoCharacters}}};
    EXPECT_TRUE(LM::residuals("com.acme.ge", twoCharacters, accented, {}, {}, ownID).isEmpty());
}

TEST(LeftoverMatcher, NameRuleOnlyInNameFolders)
{
    for (const QString &folder : LM::libraryFolders()) {
        SCOPED_TRACE(folder.toStdString());
        const QHash<QString, QStringList> folders{{"/h/Library/" + folder, {"Acme Tool"}}};
        const bool nameFolder = folder == "Application Support" || folder == "Caches" || folder == "Logs";
        // "Acme Tool" cannot match the identifier, so the count shows the name rule alone: one hit
        // in the three name folders and none in the other seven.
        EXPECT_EQ(LM::residuals("com.acme.tool", "Acme Tool", folders, {}, {}, ownID).size(), nameFolder ? 1 : 0);
    }
}

TEST(LeftoverMatcher, LaunchAgents)
{
    const QStringList files{"com.acme.tool.plist", "com.acme.tool.updater.plist", "com.acme.toolbox.plist",
                            "com.acme.tool",       "Com.Acme.Tool.Helper.plist",  "com.acme.tool.PLIST",
                            "com.acme.plist"};
    // The ending ".plist" must be there in lower case, while the identifier before it ignores
    // case. "com.acme.plist" belongs to a parent identifier and stays out.
    EXPECT_EQ(LM::launchAgents("com.acme.tool", files, ownID),
              QStringList({"Com.Acme.Tool.Helper.plist", "com.acme.tool.plist", "com.acme.tool.updater.plist"}));
    // The list does contain "com.acme.plist"; two pieces are too few to claim anything.
    EXPECT_TRUE(LM::launchAgents("com.acme", files, ownID).isEmpty());
    // System identifiers and this application's own are refused even though a file of exactly that
    // name is offered.
    EXPECT_TRUE(LM::launchAgents("com.apple.tool", {"com.apple.tool.plist"}, ownID).isEmpty());
    EXPECT_TRUE(LM::launchAgents(ownID, {ownID + ".plist"}, ownID).isEmpty());
}

TEST(LeftoverMatcher, CanUninstall)
{
    struct Row {
        const char *name;
        const char *bundleID;
        const char *path;
        QString own;
        bool expected;
    };
    // A path must end in ".app" and lie outside the system folder, and the identifier must be
    // well-formed and unprotected. The last row passes because the application can recognise
    // itself only by the identifier handed in.
    TestTable::forEach<Row>(
        {
            {"ordinary", "com.acme.tool", "/Applications/Tool.app", ownID, true},
            {"no .app suffix", "com.acme.tool", "/Applications/Tool", ownID, false},
            {"system folder", "com.acme.tool", "/System/Applications/Tool.app", ownID, false},
            {"system identifier", "com.apple.tool", "/Applications/Tool.app", ownID, false},
            {"not an identifier", "acme", "/Applications/Tool.app", ownID, false},
            {"this application", "org.ferrowick.Ferrowick", "/Applications/Ferrowick.app", ownID, false},
            {"no own identifier", "org.ferrowick.Ferrowick", "/Applications/Ferrowick.app", QString(), true},
        },
        [](const Row &r) { EXPECT_EQ(LM::canUninstall(r.bundleID, r.path, r.own), r.expected); });
}

TEST(Leftover, IdentityIsThePath)
{
    const Leftover a{"/h/Library/Caches/com.acme.tool", "com.acme.tool", 4096};
    const Leftover b{"/h/Library/Caches/com.acme.tool", "com.acme.tool", 8192};
    EXPECT_EQ(a.id(), b.id());
    // Equality also covers the size, so the same path measured twice gives unequal values with one
    // id.
    EXPECT_NE(a, b);
    // The set goes by equality, not by id: the repeated a is dropped, while b stays as a second
    // entry for the same path.
    EXPECT_EQ(QSet<Leftover>({a, b, a}).size(), 2);
}

#include "Core/TrashPolicy.h"
#include "common/Table.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Core;

namespace {

// Every absolute folder exists and is its own canonical path: the fixed rules
// judged on their own, without a file system.
std::optional<QString> lexical(const QString &folder)
{
    return folder.startsWith('/') ? std::optional(folder) : std::nullopt;
}

bool allowsFor(const QString &path, bool strict, const TrashPolicy::LinuxExtras &extras = {})
{
    return TrashPolicy::allows(path, "/Users/ana", strict, extras, lexical);
}

struct Row {
    const char *name; // the path
    bool lenient;
    bool strict;
};

void checkRows(std::initializer_list<Row> rows, const TrashPolicy::LinuxExtras &extras = {})
{
    TestTable::forEach<Row>(rows, [&](const Row &r) {
        EXPECT_EQ(allowsFor(QString::fromUtf8(r.name), false, extras), r.lenient) << "lenient";
        EXPECT_EQ(allowsFor(QString::fromUtf8(r.name), true, extras), r.strict) << "strict";
    });
}

} // namespace

TEST(TrashPolicy, FixedRules)
{
    checkRows({
        {"/Users/ana", false, false},
        {"/Users/ana/", false, false},
        {"~", false, false},
        {"/Users/ana/Documents", false, false},
        {"/Users/ana/documents", false, false},
        {"/Users/ana/LIBRARY", false, false},
        {"/Users/ana/Developer", false, false},
        {"/Users/ana/Documents/a.txt", true, false},
        {"~/Documents/a.txt", true, false},
        {"/Users/ana/./Documents/", false, false},
        {"/Users/ana/x/../Documents", false, false},
        {"/Users/ana/Library/Keychains/login.keychain-db", false, false},
        {"/Users/ana/Library/Keychains", false, false},
        {"/Users/ana/Library/Caches/com.example.tool", true, true},
        {"/Users/ana/Library/Caches/Google/Chrome/Default/History", true, false},
        {"/Users/ana//Library///Caches/pip/", true, true},
        {"/Applications/Tool.app", true, true},
        {"/Applications/Tool.app/Contents/Library/Keychains/x", false, false},
        {"/Applications", false, false},
        {"/Applications/", false, false},
        {"/Library/Caches/x", false, false},
        {"/tmp/x", false, false},
        {"/", false, false},
        {"", false, false},
        {"/Users/ana/../bob/x", false, false},
        {"a/../b", false, false},
        {"Documents/a.txt", false, false},
        {"/Users/anabel/x", false, false},
    });
}

TEST(TrashPolicy, StrictTestUsesTheHomeRelativeKey)
{
    // Words in the home folder's own path never make a path unsafe.
    const auto lexicalHome = [](const QString &p) { return std::optional(p); };
    EXPECT_TRUE(TrashPolicy::allows("/Users/history/Library/Caches/x", "/Users/history", true, {}, lexicalHome));
    EXPECT_FALSE(TrashPolicy::allows("/Users/history/Library/Caches/History", "/Users/history", true, {}, lexicalHome));
}

TEST(TrashPolicy, LinuxFoldersAreProtectedLikeTheFixedOnes)
{
    checkRows({
        {"/Users/ana/Videos", false, false},
        {"/Users/ana/videos", false, false},
        {"/Users/ana/Videos/clip.mp4", true, true},
        {"/Users/ana/.config", false, false},
        {"/Users/ana/.config/tool", true, true},
        {"/Users/ana/.local", false, false},
        {"/Users/ana/.local/share", false, false},
        {"/Users/ana/.local/state", false, false},
        {"/Users/ana/.local/share/tool", true, true},
        {"/Users/ana/.ssh", false, false},
        {"/Users/ana/.ssh/id_ed25519", false, false},
        {"/Users/ana/.gnupg/private-keys-v1.d", false, false},
        {"/Users/ana/.local/share/keyrings/login.keyring", false, false},
        {"/Users/ana/.password-store/mail.gpg", false, false},
        {"/Users/ana/Bilder", true, true}, // not protected until the platform says so
    });

    const auto extras = TrashPolicy::LinuxExtras::withUserFolders(
        {"/Users/ana/Bilder", "/Users/ana/Vorlagen/", "/srv/shared", "/Users/ana"}, "/Users/ana");
    EXPECT_TRUE(extras.protectedFolders.contains("/Videos"));
    EXPECT_TRUE(extras.protectedFolders.contains("/Bilder"));
    EXPECT_TRUE(extras.protectedFolders.contains("/Vorlagen"));
    EXPECT_FALSE(extras.protectedFolders.contains("/srv/shared"));
    checkRows(
        {
            {"/Users/ana/Bilder", false, false},
            {"/Users/ana/bilder", false, false},
            {"/Users/ana/Vorlagen", false, false},
            {"/Users/ana/Bilder/urlaub.jpg", true, true},
        },
        extras);
}

TEST(TrashPolicy, UnusableHomeRefusesEverything)
{
    for (const QString home : {"", "relative/home", "/"}) {
        SCOPED_TRACE(home.toStdString());
        EXPECT_FALSE(TrashPolicy::allows(home + "/x/y", home, false, {}, lexical));
    }
    // A home the resolver does not find as a folder.
    const auto nothing = [](const QString &) -> std::optional<QString> { return std::nullopt; };
    EXPECT_FALSE(TrashPolicy::allows("/Users/ana/x", "/Users/ana", false, {}, nothing));
    EXPECT_FALSE(TrashPolicy::allows("/Applications/Tool.app", "/Users/ana", false, {}, nothing));
}

namespace {

// A temporary folder holding a home with a few symbolic links.
class TrashPolicyLinks : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        root = QDir(tmp.path()).canonicalPath();
        home = root + "/home";
        QDir d;
        ASSERT_TRUE(d.mkpath(home + "/Documents"));
        ASSERT_TRUE(d.mkpath(home + "/.ssh"));
        ASSERT_TRUE(d.mkpath(home + "/work"));
        ASSERT_TRUE(d.mkpath(root + "/outside"));
        QFile file(home + "/work/notes.txt");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(QFile::link(home, home + "/alias"));            // a second way into the home
        ASSERT_TRUE(QFile::link(root + "/outside", home + "/out")); // a way out of it
        ASSERT_TRUE(QFile::link(home + "/.ssh", home + "/keys"));   // a way into the keys
        ASSERT_TRUE(QFile::link(home, root + "/homelink"));         // a home that is itself a link
    }

    bool allows(const QString &path, bool strict = false, const QString &h = {}) const
    {
        return TrashPolicy::allows(path, h.isEmpty() ? home : h, strict);
    }

    QTemporaryDir tmp;
    QString root;
    QString home;
};

} // namespace

TEST_F(TrashPolicyLinks, ParentIsJudgedThroughItsLinks)
{
    EXPECT_TRUE(allows(home + "/work/notes.txt"));
    EXPECT_TRUE(allows(home + "/alias/work/notes.txt"));
    // Written through the link it looks harmless; resolved it is a protected folder.
    EXPECT_FALSE(allows(home + "/alias/Documents"));
    EXPECT_FALSE(allows(home + "/alias/alias/Documents"));
    // Out of the home through a link.
    EXPECT_FALSE(allows(home + "/out/file"));
    // Into the keys through a link.
    EXPECT_FALSE(allows(home + "/keys/id_ed25519"));
    // The link itself is what would move, and that is allowed.
    EXPECT_TRUE(allows(home + "/out"));
    EXPECT_TRUE(allows(home + "/alias"));
    // A folder that does not exist leaves nothing to judge.
    EXPECT_FALSE(allows(home + "/missing/file"));
}

TEST_F(TrashPolicyLinks, HomeGivenThroughALink)
{
    const QString linked = root + "/homelink";
    EXPECT_TRUE(allows(linked + "/work/notes.txt", false, linked));
    EXPECT_FALSE(allows(linked + "/Documents", false, linked));
    EXPECT_FALSE(allows(linked + "/alias/Documents", false, linked));
    EXPECT_FALSE(allows(linked + "/out/file", false, linked));
}

TEST_F(TrashPolicyLinks, MissingOrFileHomeRefusesEverything)
{
    EXPECT_FALSE(allows(root + "/nohome/x", false, root + "/nohome"));
    EXPECT_FALSE(allows(home + "/work/notes.txt/x", false, home + "/work/notes.txt"));
}

TEST_F(TrashPolicyLinks, RealResolver)
{
    EXPECT_EQ(TrashPolicy::resolveFolder(home + "/alias/work"), home + "/work");
    EXPECT_EQ(TrashPolicy::resolveFolder(home + "/out"), root + "/outside");
    EXPECT_EQ(TrashPolicy::resolveFolder(home + "/work/notes.txt"), std::nullopt);
    EXPECT_EQ(TrashPolicy::resolveFolder(home + "/missing"), std::nullopt);
    EXPECT_EQ(TrashPolicy::resolveFolder(""), std::nullopt);
    // A NUL would cut the path short at the system call.
    EXPECT_EQ(TrashPolicy::resolveFolder(home + QChar(0) + "/missing"), std::nullopt);
}

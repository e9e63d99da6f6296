/*
 * Checks how launchd-style property lists become LaunchItem values and how a listing of loaded
 * jobs is read. parse() needs a well-formed file with a non-empty text label; the other keys are
 * optional and count only when they have the right type. The path and scope come from the caller,
 * not from the file. appPath() derives the enclosing bundle from the program, and scopes convert
 * to and from their texts.
 */
#include "Core/LaunchItem.h"
#include "common/Table.h"

using namespace Core;

namespace {

// Wraps the given keys in a complete document, so a row holds just the entries it is about.
QByteArray job(const QByteArray &entries)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\"><dict>\n" +
           entries + "\n</dict></plist>\n";
}

const QString path = QStringLiteral("/h/Library/LaunchAgents/com.acme.agent.plist");

// Path and scope are fixed here because they are copied into the item and play no part in whether
// the bytes are accepted.
std::optional<LaunchItem> parse(const QByteArray &bytes)
{
    return LaunchItem::parse(bytes, path, LaunchItem::Scope::global);
}

} // namespace

TEST(LaunchItem, ParsesAJob)
{
    // StartInterval and EnvironmentVariables have no counterpart in the item; they are present to
    // show that further keys do no harm.
    const auto item = parse(job(R"(
        <key>Label</key><string>com.acme.agent</string>
        <key>ProgramArguments</key><array><string>/opt/acme/agent</string><string>--quiet</string></array>
        <key>RunAtLoad</key><true/>
        <key>KeepAlive</key><true/>
        <key>Disabled</key><true/>
        <key>StartInterval</key><integer>3600</integer>
        <key>EnvironmentVariables</key><dict><key>A</key><string>1</string></dict>)"));
    const LaunchItem expected{path, "com.acme.agent",         QString("/opt/acme/agent"), true, true,
                              true, LaunchItem::Scope::global};
    ASSERT_TRUE(item);
    EXPECT_EQ(*item, expected);
    // The file path identifies an item, not its label, so two files with the same label stay
    // apart.
    EXPECT_EQ(item->id(), path);
}

TEST(LaunchItem, FilesWithoutAUsableLabelGiveNothing)
{
    struct Row {
        const char *name;
        QByteArray bytes;
    };
    // A label of another type is not converted to text. The last row has a perfectly good label,
    // yet a bad integer under an unrelated key makes the whole file unusable.
    TestTable::forEach<Row>(
        {
            {"empty label", job("<key>Label</key><string></string>")},
            {"numeric label", job("<key>Label</key><integer>7</integer>")},
            {"missing label", job("<key>Program</key><string>/bin/tool</string>")},
            {"not a property list", "Label=com.acme.agent"},
            {"top-level list", "<plist><array><string>Label</string><string>x</string></array></plist>"},
            {"binary", QByteArray("bplist00\xd1\x01\x02UlabelQx")},
            {"malformed value elsewhere", job("<key>Label</key><string>x</string><key>N</key><integer>x</integer>")},
        },
        [](const Row &r) { EXPECT_FALSE(parse(r.bytes).has_value()); });
}

TEST(LaunchItem, ProgramAndFlags)
{
    struct Row {
        const char *name;
        QByteArray entries;
        std::optional<QString> program;
        bool keepAlive;
        bool runAtLoad;
    };
    // Shared by the rows that set Program as well, to show which of the two keys is taken.
    const QByteArray args = "<key>ProgramArguments</key><array><string>/bin/first</string><string>x</string></array>";
    // A text under Program wins; otherwise the first argument is used, provided the whole list is
    // text, so one integer in it leaves no program. KeepAlive is on for true or for a dictionary,
    // whatever conditions that holds. The text "true" and the number 1 do not switch a flag on.
    TestTable::forEach<Row>(
        {
            {"Program wins", "<key>Program</key><string>/bin/prog</string>" + args, "/bin/prog", false, false},
            {"first argument", args, "/bin/first", false, false},
            {"empty arguments", "<key>ProgramArguments</key><array/>", std::nullopt, false, false},
            {"arguments not all texts",
             "<key>ProgramArguments</key><array><string>/bin/a</string><integer>1</integer></array>", std::nullopt,
             false, false},
            {"arguments not a list", "<key>ProgramArguments</key><string>/bin/a</string>", std::nullopt, false, false},
            {"Program of another type falls through", "<key>Program</key><integer>1</integer>" + args, "/bin/first",
             false, false},
            {"keep-alive dictionary", "<key>KeepAlive</key><dict><key>SuccessfulExit</key><false/></dict>",
             std::nullopt, true, false},
            {"keep-alive text", "<key>KeepAlive</key><string>true</string>", std::nullopt, false, false},
            {"keep-alive false", "<key>KeepAlive</key><false/>", std::nullopt, false, false},
            {"run-at-load as a number", "<key>RunAtLoad</key><integer>1</integer>", std::nullopt, false, false},
            {"run-at-load", "<key>RunAtLoad</key><true/>", std::nullopt, false, true},
        },
        [](const Row &r) {
            // The label is added to each row because parse() would otherwise return nothing and
            // hide the result under test.
            const auto item = parse(job("<key>Label</key><string>l</string>" + r.entries));
            ASSERT_TRUE(item);
            EXPECT_EQ(item->program, r.program);
            EXPECT_EQ(item->keepAlive, r.keepAlive);
            EXPECT_EQ(item->runAtLoad, r.runAtLoad);
            // No row has a Disabled key, so this checks the default.
            EXPECT_FALSE(item->disabled);
        });
}

TEST(LaunchItem, AppPath)
{
    struct Row {
        const char *name;
        std::optional<QString> program;
        std::optional<QString> appPath;
    };
    // The path is cut after the first ".app" that is followed by a slash. With Inner.app nested in
    // Outer.app the outer bundle is the result, and a path that ends in ".app" gives nothing
    // because the slash is missing.
    TestTable::forEach<Row>(
        {
            {"inside a bundle", "/Applications/Tool.app/Contents/MacOS/Tool", "/Applications/Tool.app"},
            {"plain tool", "/usr/local/bin/tool", std::nullopt},
            {"two bundles", "/Applications/Outer.app/Contents/Helpers/Inner.app/Contents/MacOS/Inner",
             "/Applications/Outer.app"},
            {"bundle name without slash", "/Applications/Tool.app", std::nullopt},
            {"no program", std::nullopt, std::nullopt},
        },
        [](const Row &r) {
            LaunchItem item;
            item.program = r.program;
            EXPECT_EQ(item.appPath(), r.appPath);
        });
}

TEST(LaunchItem, LoadedLabels)
{
    struct Row {
        const char *name;
        QString text;
        QSet<QString> labels;
    };
    // The first line is dropped unread, so a lone job line yields nothing and any text can serve
    // as header. In the others the label is the third tab-separated field: "1\t0" is too short,
    // and a fourth field is ignored. Empty fields must be kept, or "\t\tcom.y" would shrink to one
    // field. Labels are not trimmed, hence the trailing space in "com.acme.other ".
    TestTable::forEach<Row>(
        {
            {"header only", "PID\tStatus\tLabel\n", {}},
            {"empty", "", {}},
            {"one line, not a header", "-\t0\tcom.acme.agent", {}},
            {"loaded, running or not",
             "PID\tStatus\tLabel\n-\t0\tcom.acme.agent\n412\t-9\tcom.acme.other \n\n",
             {"com.acme.agent", "com.acme.other "}},
            {"short lines skipped", "PID\tStatus\tLabel\nsingle\n1\t0\n-\t0\tcom.x\textra", {"com.x"}},
            {"empty fields kept", "header\n\t\tcom.y\n", {"com.y"}},
        },
        [](const Row &r) { EXPECT_EQ(LaunchItem::loadedLabels(r.text), r.labels); });
}

TEST(LaunchItem, Scopes)
{
    using S = LaunchItem::Scope;
    EXPECT_EQ(LaunchItem::allScopes(), QList<S>({S::user, S::global, S::daemon}));
    // These texts are also what scopeFromRawValue() looks up, so rewording one changes the lookup
    // key too.
    EXPECT_EQ(rawValue(S::user), "Your Autostart Entries and User Services");
    EXPECT_EQ(rawValue(S::global), "All Users' Autostart Entries and Services");
    EXPECT_EQ(rawValue(S::daemon), "System Services");
    for (S s : LaunchItem::allScopes())
        EXPECT_EQ(LaunchItem::scopeFromRawValue(rawValue(s)), s);
    // The lookup is exact, including case, and an unknown text gives nothing instead of a default
    // scope.
    EXPECT_EQ(LaunchItem::scopeFromRawValue("system services"), std::nullopt);
    // Just the user's own entries may be removed; the two scopes shared by the whole machine may
    // not.
    EXPECT_TRUE(removable(S::user));
    EXPECT_FALSE(removable(S::global));
    EXPECT_FALSE(removable(S::daemon));
}

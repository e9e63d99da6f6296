/*
 * Checks the strict reading of Exec= values into an argument list. Valid lines must expand to
 * exact arguments, codes without a value must leave nothing behind, and malformed lines must give
 * an error and no arguments.
 */
#include "Platform/desktop/DesktopExec.h"
#include "common/Table.h"

using Platform::DesktopExec::parse;

namespace {
// The values that %i, %c and %k expand to, in this order.
const Platform::DesktopExec::Fields kFields{"notepadx", "Note Pad",
                                            "/home/u/.local/share/applications/notepadx.desktop"};
} // namespace

// Each row is an Exec= value as the file holds it.
TEST(DesktopExec, ExpandsAValidLine)
{
    struct Row {
        const char *name;
        QStringList expected;
    };
    // No files are passed, so a lone %f disappears with its argument, while --file=%f keeps
    // "--file=". Backslashes are undone twice inside quotes, first as key file escapes and then as
    // quoting: four become two and then one, and \\$HOME becomes \$HOME and then $HOME.
    TestTable::forEach<Row>(
        {
            {"/opt/notepadx/notepadx 100000 %F", {"/opt/notepadx/notepadx", "100000"}},
            {"app %f %u %U", {"app"}},
            {"app --file=%f --url=%u", {"app", "--file=", "--url="}},
            {"app %i", {"app", "--icon", "notepadx"}},
            {"app %c", {"app", "Note Pad"}},
            {"app --name=%c", {"app", "--name=Note Pad"}},
            {"app %k", {"app", "/home/u/.local/share/applications/notepadx.desktop"}},
            {"app 100%% %%f", {"app", "100%", "%f"}},
            {"app %d %D %n %N %v %m x%dy", {"app", "xy"}},
            {"  app\t a   b  ", {"app", "a", "b"}},
            // Quoting: spaces and reserved characters inside, " ` $ \ escaped.
            {R"("/opt/My App/app" --flag)", {"/opt/My App/app", "--flag"}},
            {R"(app "a;b|c>d" "it's" "~/x" "*?#()&<")", {"app", "a;b|c>d", "it's", "~/x", "*?#()&<"}},
            {R"(app "say \"hi\"" "\`cmd\`" "\$HOME" "\\$HOME")", {"app", R"(say "hi")", "`cmd`", "$HOME", "$HOME"}},
            {R"(app "one \\\\ backslash" "\\s kept")", {"app", R"(one \ backslash)", R"(\s kept)"}},
            {R"(app "" "%%")", {"app", "", "%"}},
            {R"(app pre"quoted part"post)", {"app", "prequoted partpost"}},
            // The key file's own escapes come first: \s splits, \t and \n inside quotes stay.
            {R"(app\s100000 "tab\there" "line\nbreak")", {"app", "100000", "tab\there", "line\nbreak"}},
            {R"(env LANG=C app)", {"env", "LANG=C", "app"}},
        },
        [](const Row &r) {
            const auto c = parse(r.name, kFields);
            EXPECT_TRUE(c.valid()) << c.error.toStdString();
            EXPECT_EQ(c.arguments, r.expected);
        });
}

TEST(DesktopExec, CodesThatStandForNothingLeaveNoArgument)
{
    EXPECT_EQ(parse("app %i %c %k", {}).arguments, QStringList{"app"});
    // Quotes make an argument even when the code inside them expands to nothing.
    EXPECT_EQ(parse("app \"%c\"", {}).arguments, (QStringList{"app", ""}));
}

TEST(DesktopExec, RefusesWhatALauncherMustNotGuessAt)
{
    // Reserved characters are refused only outside quotes; the test above accepts many of the same
    // ones inside them. %F, %U and %i can stand for more or fewer than one argument, so they must
    // not be part of a longer word. FOO=1 fails as the program name, whereas "env LANG=C app"
    // passes because the assignment is an ordinary argument there.
    TestTable::forEach<const char *>(
        {
            "",
            "   ",
            R"("" arg)",
            R"(app "unbalanced)",
            R"(app "a" "b)",
            "app it's",
            "app a|b",
            "app a;b",
            "app >out",
            "app <in",
            "app a&",
            "app $HOME",
            "app `cmd`",
            "app ~/file",
            "app *.txt",
            "app what?",
            "app #x",
            "app (x)",
            R"(app \\x)",
            "app %x",
            "app %",
            "app 100%",
            "app --files=%F",
            "app x%U",
            "app --%i",
            "FOO=1 app",
        },
        [](const char *raw) {
            SCOPED_TRACE(raw);
            const auto c = parse(raw, kFields);
            EXPECT_FALSE(c.valid());
            EXPECT_FALSE(c.error.isEmpty());
            // A refused line must not leave the arguments read before the error: for app "a" "b
            // the list is empty and does not hold "app" and "a", so a caller cannot run half a
            // command.
            EXPECT_TRUE(c.arguments.isEmpty());
        });
}

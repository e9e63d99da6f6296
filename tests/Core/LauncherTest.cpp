/*
 * Checks how a process environment is turned into the name of the program that started the
 * session. describe() tries signs of particular programs first, then the general TERM_PROGRAM
 * text, then the bundle identifier, and falls back to a closed terminal session. Since several
 * signs can be present at once, the order of these tests is part of the result.
 */
#include "Core/Launcher.h"
#include "common/Table.h"

using namespace Core;

TEST(Launcher, KeysTable)
{
    const auto &keys = Launcher::keys();
    EXPECT_EQ(keys.size(), 14);
    // Spot checks on names that are easy to misspell; the streamed key tells which one is missing.
    for (const char *k : {"CLAUDECODE", "__CFBundleIdentifier", "TMUX", "TERMINAL_EMULATOR", "ALACRITTY_SOCKET"})
        EXPECT_TRUE(keys.contains(k)) << k;
}

TEST(Launcher, Describe)
{
    using Env = QHash<QString, QString>;
    struct Row {
        const char *name;
        Env env;
        const char *expected;
    };
    // Rows with two variables fix the order: Claude Code and Cursor beat VS Code, Zed and kitty
    // beat tmux, and tmux beats TERM_PROGRAM. For the CLAUDECODE marker presence is enough, even
    // with an empty value. TERM_PROGRAM values are matched exactly, so "VSCode" misses the rule
    // for "vscode" and is returned as it stands. From a bundle identifier the part after the last
    // dot is taken and each word capitalised with the rest lowered: "myTERM" becomes "Myterm".
    // Without such a part the result is empty, not the closed-session text.
    TestTable::forEach<Row>(
        {
            {"empty", {}, "Terminal session (closed)"},
            {"unrelated", {{"HOME", "/home/a"}}, "Terminal session (closed)"},
            {"claude, any value", {{"CLAUDECODE", ""}}, "Claude Code"},
            {"claude entrypoint", {{"CLAUDE_CODE_ENTRYPOINT", "cli"}, {"VSCODE_PID", "1"}}, "Claude Code"},
            {"cursor before vscode", {{"CURSOR_TRACE_ID", "x"}, {"VSCODE_PID", "1"}}, "Cursor"},
            {"vscode pid", {{"VSCODE_PID", "1"}}, "VS Code"},
            {"vscode ipc", {{"VSCODE_GIT_IPC_HANDLE", "/tmp/s"}}, "VS Code"},
            {"vscode term", {{"TERM_PROGRAM", "vscode"}}, "VS Code"},
            {"vscode term is exact", {{"TERM_PROGRAM", "VSCode"}}, "VSCode"},
            {"warp", {{"WARP_IS_LOCAL_SHELL_SESSION", "1"}}, "Warp"},
            {"warp term", {{"TERM_PROGRAM", "WarpTerminal"}}, "Warp"},
            {"zed", {{"ZED_TERM", "true"}, {"TMUX", "x"}}, "Zed"},
            {"jetbrains bundle", {{"__CFBundleIdentifier", "com.jetbrains.intellij"}}, "JetBrains IDE"},
            {"jetbrains emulator", {{"TERMINAL_EMULATOR", "JetBrains-JediTerm"}}, "JetBrains IDE"},
            {"jetbrains emulator is case-sensitive", {{"TERMINAL_EMULATOR", "jetbrains"}}, "Terminal session (closed)"},
            {"ghostty", {{"GHOSTTY_RESOURCES_DIR", "/x"}}, "Ghostty"},
            {"ghostty term", {{"TERM_PROGRAM", "ghostty"}}, "Ghostty"},
            {"kitty", {{"KITTY_PID", "9"}, {"TMUX", "x"}}, "kitty"},
            {"alacritty", {{"ALACRITTY_SOCKET", "/s"}}, "Alacritty"},
            {"tmux before term program", {{"TMUX", "x"}, {"TERM_PROGRAM", "Apple_Terminal"}}, "tmux"},
            {"apple terminal", {{"TERM_PROGRAM", "Apple_Terminal"}}, "Terminal"},
            {"iterm", {{"TERM_PROGRAM", "iTerm.app"}}, "iTerm2"},
            {"hyper", {{"TERM_PROGRAM", "Hyper"}}, "Hyper"},
            {"tmux term", {{"TERM_PROGRAM", "tmux"}}, "tmux"},
            {"other term program", {{"TERM_PROGRAM", "WezTerm"}}, "WezTerm"},
            {"term program before bundle id",
             {{"TERM_PROGRAM", "WezTerm"}, {"__CFBundleIdentifier", "a.b"}},
             "WezTerm"},
            {"bundle id extension", {{"__CFBundleIdentifier", "com.apple.Terminal"}}, "Terminal"},
            {"bundle id capitalised", {{"__CFBundleIdentifier", "org.example.myTERM"}}, "Myterm"},
            {"bundle id words", {{"__CFBundleIdentifier", "org.example.my term"}}, "My Term"},
            {"bundle id without dot", {{"__CFBundleIdentifier", "localapp"}}, ""},
            {"bundle id ending in dot", {{"__CFBundleIdentifier", "com.example."}}, ""},
        },
        [](const Row &r) { EXPECT_EQ(Launcher::describe(r.env), r.expected); });
}

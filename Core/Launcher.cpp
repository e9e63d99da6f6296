/*
 * Works out from a process's environment which program started it. describe runs through marker
 * variables in a fixed order and returns at the first hit, then falls back to the terminal's own
 * name and last to a bundle identifier. keys lists the variables it consults, so a variable newly
 * tested in describe must be added there as well.
 */
#include "Core/Launcher.h"

namespace Core::Launcher {

namespace {

// Upper-cases the first letter of each whitespace-separated word and
// lower-cases the rest, without consulting the locale.
QString capitalised(const QString &text)
{
    QString out;
    out.reserve(text.size());
    bool wordStart = true;
    for (qsizetype i = 0; i < text.size();) {
        // A surrogate pair is taken as one unit, because neither half alone has a case mapping.
        const qsizetype len = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        const QString ch = text.mid(i, len);
        if (ch.at(0).isSpace()) {
            out += ch;
            wordStart = true;
        } else {
            // With the flag reset at each space, "my APP" becomes "My App".
            out += wordStart ? ch.toUpper() : ch.toLower();
            wordStart = false;
        }
        i += len;
    }
    return out;
}

QString termProgramName(const QString &value)
{
    static const QHash<QString, QString> known{
        {"Apple_Terminal", "Terminal"},
        {"iTerm.app", "iTerm2"},
        {"Hyper", "Hyper"},
        {"tmux", "tmux"},
    };
    // A name missing from the table is passed through unchanged.
    return known.value(value, value);
}

} // namespace

const QSet<QString> &keys()
{
    static const QSet<QString> set{
        "CLAUDECODE",
        "CLAUDE_CODE_ENTRYPOINT",
        "CURSOR_TRACE_ID",
        "VSCODE_PID",
        "VSCODE_GIT_IPC_HANDLE",
        "TERM_PROGRAM",
        "WARP_IS_LOCAL_SHELL_SESSION",
        "ZED_TERM",
        "__CFBundleIdentifier",
        "TERMINAL_EMULATOR",
        "GHOSTTY_RESOURCES_DIR",
        "KITTY_PID",
        "ALACRITTY_SOCKET",
        "TMUX",
    };
    return set;
}

QString describe(const QHash<QString, QString> &env)
{
    const auto has = [&](const char *key) { return env.contains(QLatin1String(key)); };
    const auto equals = [&](const char *key, const char *value) {
        const auto it = env.constFind(QLatin1String(key));
        return it != env.cend() && *it == QLatin1String(value);
    };
    static const QString termProgram = QStringLiteral("TERM_PROGRAM");
    static const QString bundleIdentifier = QStringLiteral("__CFBundleIdentifier");

    // Order matters, because a child process inherits its parent's variables: with both CLAUDECODE
    // and TMUX set, the answer is Claude Code, not tmux.
    if (has("CLAUDECODE") || has("CLAUDE_CODE_ENTRYPOINT"))
        return QStringLiteral("Claude Code");
    // Tested before VS Code, so an environment with both CURSOR_TRACE_ID and VSCODE_PID is named
    // Cursor.
    if (has("CURSOR_TRACE_ID"))
        return QStringLiteral("Cursor");
    if (has("VSCODE_PID") || has("VSCODE_GIT_IPC_HANDLE") || equals("TERM_PROGRAM", "vscode"))
        return QStringLiteral("VS Code");
    if (has("WARP_IS_LOCAL_SHELL_SESSION") || equals("TERM_PROGRAM", "WarpTerminal"))
        return QStringLiteral("Warp");
    if (has("ZED_TERM"))
        return QStringLiteral("Zed");
    if (equals("__CFBundleIdentifier", "com.jetbrains.intellij") ||
        env.value(QStringLiteral("TERMINAL_EMULATOR")).contains(QLatin1String("JetBrains")))
        return QStringLiteral("JetBrains IDE");
    if (has("GHOSTTY_RESOURCES_DIR") || equals("TERM_PROGRAM", "ghostty"))
        return QStringLiteral("Ghostty");
    if (has("KITTY_PID"))
        return QStringLiteral("kitty");
    if (has("ALACRITTY_SOCKET"))
        return QStringLiteral("Alacritty");
    if (has("TMUX"))
        return QStringLiteral("tmux");
    // Only values the tests above did not claim get here: iTerm.app is shown as iTerm2.
    if (const auto it = env.constFind(termProgram); it != env.cend())
        return termProgramName(*it);
    if (const auto it = env.constFind(bundleIdentifier); it != env.cend()) {
        // Takes the last part of the identifier: com.example.term gives "Term". Without a dot the
        // result is an empty string, not the closing text below.
        const auto dot = it->lastIndexOf(u'.');
        return dot < 0 ? QString() : capitalised(it->mid(dot + 1));
    }
    return QStringLiteral("Terminal session (closed)");
}

} // namespace Core::Launcher

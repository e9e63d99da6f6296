/*
 * Judges from an executable's path and first argument whether a process is a developer tool, and
 * picks a short label for it. matches() first runs a test that works on a stack buffer and falls
 * back to a QString version when that test cannot decide. Both versions read names() and
 * familyPrefixes and must agree, so a change to the matching belongs in both. label() goes by its
 * own table, so a tool added to names() keeps its process name until a rule covers it.
 */
#include "Core/Toolchain.h"

#include "Core/Text.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QLatin1StringView>
#include <QStringView>

#include <array>
#include <optional>
#include <utility>

namespace Core::Toolchain {

namespace {

const std::array<QLatin1StringView, 4> familyPrefixes{QLatin1StringView("python"), QLatin1StringView("node"),
                                                      QLatin1StringView("ruby"), QLatin1StringView("php")};

// Versioned interpreters and their wrappers (python3.12, nodemon, php8.3)
// share the family's prefix.
bool isToolName(const QString &fileName)
{
    const QString n = Text::lowercased(fileName);
    if (names().contains(n))
        return true;
    for (const QLatin1StringView prefix : familyPrefixes) {
        if (n.startsWith(prefix))
            return true;
    }
    return false;
}

int code(QChar c) { return c.unicode(); }
// The cast keeps bytes from 0x80 up positive where char is signed; negative ones would slip past
// the ASCII check.
int code(char c) { return static_cast<unsigned char>(c); }

// The same test for a name of ASCII characters, lower-cased on the stack:
// asked for every process on every pass, it must not allocate. Anything
// else answers nothing, and the caller asks isToolName.
std::optional<bool> isAsciiToolName(auto name)
{
    char lowered[32];
    // Too long for the buffer is not a "no": a long name may still begin with a family prefix, so
    // the question goes back to the caller.
    if (name.size() > qsizetype(sizeof lowered))
        return std::nullopt;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const int c = code(name[i]);
        if (c >= 0x80)
            return std::nullopt;
        lowered[i] = char(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    }
    // Built once, on the first call, as bytes so that the lookup needs no QString.
    static const QSet<QByteArray> bytes = [] {
        QSet<QByteArray> set;
        for (const QString &n : names())
            set.insert(n.toLatin1());
        return set;
    }();
    // Wraps the buffer without copying it, so this array must not outlive the call or be stored.
    const QByteArray n = QByteArray::fromRawData(lowered, name.size());
    if (bytes.contains(n))
        return true;
    for (const QLatin1StringView prefix : familyPrefixes) {
        if (QLatin1StringView(n).startsWith(prefix))
            return true;
    }
    return false;
}

// The file name after the last slash, trailing slashes aside.
template <typename View>
View lastComponent(View path)
{
    // Stopping at one character keeps a lone "/" whole, while "/usr/bin/node/" loses its last
    // slash and gives "node".
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    const auto slash = path.lastIndexOf('/');
    return slash < 0 || path.size() == 1 ? path : path.sliced(slash + 1);
}

bool namesTool(QStringView path)
{
    // An engaged false is a final answer; only an empty optional leads to the slower test.
    if (const auto fast = isAsciiToolName(lastComponent(path)))
        return *fast;
    return isToolName(Text::lastPathComponent(path.toString()));
}

} // namespace

const QSet<QString> &names()
{
    static const QSet<QString> set{
        "node",     "bun",          "deno",           "python",     "python3",
        "ruby",     "java",         "cargo",          "go",         "rustc",
        "dotnet",   "php",          "vite",           "next",       "webpack",
        "tsc",      "esbuild",      "turbo",          "nx",         "docker",
        "postgres", "redis-server", "mongod",         "mysqld",     "mariadbd",
        "rails",    "puma",         "uvicorn",        "gunicorn",   "flask",
        "django",   "swift",        "swift-frontend", "xcodebuild", "gradle",
        "mvn",      "ngrok",        "caddy",          "nginx",      "httpd",
        "ollama",   "php-fpm",      "beam.smp",       "erl",        "mix",
        "elixir",   "hugo",         "jekyll",         "astro",      "nuxt",
        "ng",
    };
    return set;
}

bool matches(const QString &path, const ArgumentArea &arguments)
{
    if (namesTool(path))
        return true;
    if (arguments.isEmpty())
        return false;
    // An interpreter started under another name, or a script whose first
    // argument names the tool.
    const QByteArrayView area(arguments.bytes());
    // The first argument ends at the first NUL, or fills the area when there is none.
    // "/usr/bin/python3\0app.py" yields "/usr/bin/python3", whose last component matches; "app.py"
    // is not looked at.
    const qsizetype end = area.indexOf('\0');
    const QByteArrayView first = end < 0 ? area : area.first(end);
    if (const auto fast = isAsciiToolName(lastComponent(first)))
        return *fast;
    return namesTool(arguments.first());
}

QString label(const ProcessSample &sample)
{
    const QString n = Text::lowercased(Text::lastPathComponent(sample.path));
    struct Rule {
        enum Kind { prefix, exact, contains } kind;
        const char *text;
        const char *label;
    };
    // The first hit wins, so order matters where rules overlap. Short names are exact because "go"
    // as a prefix would also take "gopls", while the "php" prefix is meant to cover "php-fpm" and
    // "php8.3".
    static const std::array<Rule, 15> rules{{
        {Rule::prefix, "node", "Node"},
        {Rule::exact, "bun", "Bun"},
        {Rule::exact, "deno", "Deno"},
        {Rule::prefix, "python", "Python"},
        {Rule::prefix, "ruby", "Ruby"},
        {Rule::exact, "java", "Java"},
        {Rule::exact, "go", "Go"},
        {Rule::prefix, "php", "PHP"},
        {Rule::exact, "dotnet", ".NET"},
        {Rule::exact, "postgres", "Postgres"},
        {Rule::exact, "redis-server", "Redis"},
        {Rule::exact, "mongod", "MongoDB"},
        {Rule::exact, "mysqld", "MySQL"},
        {Rule::exact, "mariadbd", "MySQL"},
        {Rule::contains, "docker", "Docker"},
    }};
    for (const Rule &r : rules) {
        const QLatin1String text(r.text);
        const bool hit = r.kind == Rule::prefix  ? n.startsWith(text)
                         : r.kind == Rule::exact ? n == text
                                                 : n.contains(text);
        if (hit)
            return QString::fromLatin1(r.label);
    }
    // Also reached by known tools without a rule, such as "cargo" or "nginx".
    return sample.name;
}

} // namespace Core::Toolchain

#include "Core/Toolchain.h"

#include "Core/Text.h"

#include <array>
#include <utility>

namespace Core::Toolchain {

namespace {

// Versioned interpreters and their wrappers (python3.12, nodemon, php8.3)
// share the family's prefix.
bool isToolName(const QString &fileName)
{
    const QString n = Text::lowercased(fileName);
    if (names().contains(n))
        return true;
    for (const char *prefix : {"python", "node", "ruby", "php"}) {
        if (n.startsWith(QLatin1String(prefix)))
            return true;
    }
    return false;
}

} // namespace

const QSet<QString> &names()
{
    static const QSet<QString> set{
        "node",    "bun",        "deno",     "python",  "python3",      "ruby",      "java",   "cargo",
        "go",      "rustc",      "dotnet",   "php",     "vite",         "next",      "webpack", "tsc",
        "esbuild", "turbo",      "nx",       "docker",  "postgres",     "redis-server", "mongod", "mysqld",
        "mariadbd", "rails",     "puma",     "uvicorn", "gunicorn",     "flask",     "django", "swift",
        "swift-frontend", "xcodebuild", "gradle", "mvn", "ngrok",       "caddy",     "nginx",  "httpd",
        "ollama",  "php-fpm",    "beam.smp", "erl",     "mix",          "elixir",    "hugo",   "jekyll",
        "astro",   "nuxt",       "ng",
    };
    return set;
}

bool matches(const QString &path, const ArgumentArea &arguments)
{
    if (isToolName(Text::lastPathComponent(path)))
        return true;
    if (arguments.isEmpty())
        return false;
    // An interpreter started under another name, or a script whose first
    // argument names the tool.
    return isToolName(Text::lastPathComponent(arguments.first()));
}

QString label(const ProcessSample &sample)
{
    const QString n = Text::lowercased(Text::lastPathComponent(sample.path));
    struct Rule {
        enum Kind { prefix, exact, contains } kind;
        const char *text;
        const char *label;
    };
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
        const bool hit = r.kind == Rule::prefix ? n.startsWith(text)
                         : r.kind == Rule::exact ? n == text
                                                 : n.contains(text);
        if (hit)
            return QString::fromLatin1(r.label);
    }
    return sample.name;
}

} // namespace Core::Toolchain

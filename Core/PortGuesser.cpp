/*
 * Tries sources from most to least specific and stops at the first hit: the command line, the env
 * texts, the config texts, then a default for a framework keyword in the command. The first three
 * share one pattern scanner; the last is a plain substring lookup. For instance, "python -m
 * http.server 9000" gives 9000 from the patterns, while without the number it gives 8000 from the
 * table.
 */
#include "Core/PortGuesser.h"

#include "Core/KnownService.h"
#include "Core/Text.h"

#include <QList>
#include <QRegularExpression>
#include <utility>

namespace Core::PortGuesser {

namespace {

// Ports below this are never a development server's.
constexpr quint16 lowestPort = 80;

// Unicode digits and spaces, as the patterns were written for: a number in
// another script is matched whole (and then rejected) rather than cut short.
constexpr auto patternOptions = QRegularExpression::UseUnicodePropertiesOption;

const QList<QRegularExpression> &portPatterns()
{
    // Built once, on first use; C++ makes that initialisation thread-safe, and afterwards the list
    // is only read.
    static const QList<QRegularExpression> patterns = [] {
        // The order is the priority, and each pattern must keep the port in capture group 1, which
        // scan reads.
        const char *sources[] = {
            R"(--port[= ](\d+))",
            R"((?:^|\s)-p[= ](\d+))",
            R"(PORT=(\d+))",
            R"(port:\s*(\d+))",
            R"(localhost:(\d+))",
            R"(http\.server\s+(\d+))",
            R"((?:runserver|serve)\s+(?:[\d.]+:)?(\d+))",
        };
        QList<QRegularExpression> list;
        for (const char *source : sources) {
            QRegularExpression re(QString::fromLatin1(source), patternOptions);
            if (re.isValid()) {
                re.optimize();
                list.append(re);
            }
        }
        return list;
    }();
    return patterns;
}

// Tried against the lower-cased command, first substring wins.
const QList<std::pair<QString, quint16>> &frameworkDefaults()
{
    static const QList<std::pair<QString, quint16>> table{
        {QStringLiteral("vite"), 5173},          {QStringLiteral("sveltekit"), 5173},
        {QStringLiteral("astro"), 4321},         {QStringLiteral("next"), 3000},
        {QStringLiteral("react-scripts"), 3000}, {QStringLiteral("remix"), 3000},
        {QStringLiteral("nuxt"), 3000},          {QStringLiteral("express"), 3000},
        {QStringLiteral("rails"), 3000},         {QStringLiteral("angular"), 4200},
        {QStringLiteral("ng serve"), 4200},      {QStringLiteral("manage.py"), 8000},
        {QStringLiteral("django"), 8000},        {QStringLiteral("uvicorn"), 8000},
        {QStringLiteral("http.server"), 8000},   {QStringLiteral("flask"), 5000},
        {QStringLiteral("hugo"), 1313},          {QStringLiteral("jekyll"), 4000},
        {QStringLiteral("wrangler"), 8787},      {QStringLiteral("storybook"), 6006},
        {QStringLiteral("php -s"), 8000},        {QStringLiteral("artisan serve"), 8000},
    };
    return table;
}

std::optional<quint16> scan(const QString &text, bool skipKnownServices)
{
    // Pattern rank beats position in the text: "localhost:8080 --port 3001" gives 3001. A rejected
    // number only moves the search on to the next match.
    for (const auto &pattern : portPatterns()) {
        auto it = pattern.globalMatch(text);
        while (it.hasNext()) {
            const auto port = Text::parseUInt16Digits(it.next().capturedView(1));
            if (!port || *port < lowestPort)
                continue;
            // PORT= also matches inside a longer key such as DB_PORT=, so in files a port with a
            // known service's name is passed over; one in the command counts regardless.
            if (skipKnownServices && KnownService::name(*port))
                continue;
            return port;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<quint16> guess(const QString &command, const QStringList &envFiles, const QStringList &configFiles)
{
    if (auto port = scan(command, false))
        return port;
    for (const auto &text : envFiles)
        if (auto port = scan(text, true))
            return port;
    for (const auto &text : configFiles)
        if (auto port = scan(text, true))
            return port;

    // The keywords are lower case, so "php -S" still meets its entry.
    const QString lowered = Text::lowercased(command);
    for (const auto &[keyword, port] : frameworkDefaults())
        if (lowered.contains(keyword))
            return port;
    return std::nullopt;
}

} // namespace Core::PortGuesser

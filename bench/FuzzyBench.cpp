// Ranking cost of the palette's search over a large command list.
#include "Core/FuzzyMatcher.h"

#include <QList>
#include <QString>
#include <benchmark/benchmark.h>

namespace {

// One searchable entry. makeCommands fills a list of these, and rankCommands hands the list to the
// matcher, which sees both fields joined into one text.
struct Command {
    QString title;
    QString subtitle;
};

// 2 000 commands shaped like the palette's: a verb, an object and a
// subtitle naming a process, port, project or cache.
QList<Command> makeCommands()
{
    const QStringList verbs{"Open", "Quit",  "Force Quit",  "Stop",  "Restart",
                            "Show", "Clean", "Copy URL of", "Start", "Reveal"};
    const QStringList objects{"Memory",
                              "Vitals",
                              "Localhost",
                              "Projects",
                              "Docker",
                              "Clean",
                              "History",
                              "Guard",
                              "Settings",
                              "Overview",
                              "Xcode DerivedData",
                              "npm cache",
                              "Chrome cache",
                              "Gradle",
                              "postgres",
                              "node server",
                              "vite dev server",
                              "redis-server",
                              "Safari",
                              "Visual Studio Code"};
    const QStringList subtitles{"Go to page",
                                "localhost:3000 · node",
                                "1.2 GB · 14 processes",
                                "Package managers · 840 MB",
                                "~/Projects/web-app",
                                "Container api-gateway",
                                "Browsers · Needs Full Disk Access",
                                "pid 48213 · python3 manage.py runserver",
                                "Homebrew service",
                                "Meeting mode"};
    QList<Command> out;
    out.reserve(2000);
    // Each pass appends one entry, so i equals the list's size and stops at 2000.
    for (int i = 0; out.size() < 2000; ++i) {
        const QString verb = verbs[i % verbs.size()];
        // The object moves on once per full round of verbs, so the first 10 × 20 = 200 titles are
        // all different.
        const QString object = objects[(i / verbs.size()) % objects.size()];
        // 7 shares no factor with 10, so the subtitles come in a scattered order and all get used.
        // Changing the list's length could break that.
        const QString subtitle = subtitles[(i * 7) % subtitles.size()];
        // From 200 on the pairs repeat, and the number keeps titles distinct: i = 213 gives "Stop
        // Vitals #213" with "localhost:3000 · node".
        out.append({verb + ' ' + object + (i >= 200 ? QStringLiteral(" #%1").arg(i) : QString()), subtitle});
    }
    return out;
}

void rankCommands(benchmark::State &state, const char *query)
{
    // Built before the loop, so generating the list isn't timed.
    const QList<Command> commands = makeCommands();
    const QString q = QString::fromUtf8(query);
    qsizetype matched = 0;
    for (auto _ : state) {
        // The joined string is made inside the timed call, so its cost counts as part of ranking.
        const auto ranked = Core::FuzzyMatcher::rank(
            q, commands, [](const Command &c) { return c.title + QLatin1Char(' ') + c.subtitle; });
        matched = ranked.size();
        benchmark::DoNotOptimize(ranked);
    }
    state.counters["matched"] = double(matched);
    // Counts the commands searched, not those matched, so rates compare across queries.
    state.SetItemsProcessed(state.iterations() * commands.size());
}

} // namespace

BENCHMARK_CAPTURE(rankCommands, oneLetter, "m");
BENCHMARK_CAPTURE(rankCommands, threeLetters, "mem");
// Scattered letters, found in order in "Clean npm cache".
BENCHMARK_CAPTURE(rankCommands, sixLetters, "clncac");

BENCHMARK_MAIN();

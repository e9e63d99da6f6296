#include "Ferrowick/shell/PaletteRanking.h"
#include "Ferrowick/shell/PaletteState.h"
#include "common/Table.h"

#include <gtest/gtest.h>

namespace {

PaletteCommand command(const char *id, const QString &title, const QString &subtitle, const char *group)
{
    return PaletteCommand{QString::fromUtf8(id),    title, subtitle, QStringLiteral("gear"),
                          QString::fromUtf8(group), false, {}};
}

// A list shaped like the registry's: pages first, then what the model holds,
// settings last. One title is in decomposed form.
QList<PaletteCommand> registryLike()
{
    return {
        command("go.overview", "Go to Overview", "Ctrl+1", "Navigate"),
        command("go.memory", "Go to Memory", "Ctrl+2", "Navigate"),
        command("go.localhost", "Go to Localhost", "Ctrl+3", "Navigate"),
        command("quit.node", "Quit node", "1.2 GB", "Memory"),
        command("force.node", "Force Quit node", "1.2 GB", "Memory"),
        command("quit.code", "Quit Visual Studio Code", "812 MB", "Memory"),
        command("open.3000", "Open localhost:3000", "vite", "Servers"),
        command("stop.3000", "Stop vite", "port 3000", "Servers"),
        command("clean.npm", "Clean npm cache", "412 MB", "Clean"),
        command("meeting", "Start Meeting Mode", "", "Guard"),
        command("proj.cafe", QStringLiteral("Run Cafe\u0301"), "~/src/cafe", "Projects"),
        command("settings", "Open Settings", "Ctrl+,", "App"),
    };
}

QStringList ids(const QList<PaletteCommand> &list)
{
    QStringList out;
    for (const PaletteCommand &c : list)
        out << c.id;
    return out;
}

} // namespace

// What the palette lists for a query, in order.
TEST(PaletteRanking, OrdersTheCommandsForAQuery)
{
    struct Row {
        const char *name; // the query
        QStringList expected;
    };
    const QStringList all = ids(registryLike());
    TestTable::forEach<Row>(
        {
            // Blank queries keep the registry's order; a line break is no
            // blank but has no letters, so every command scores alike.
            {"", all},
            {" \t ", all},
            {"\n", all},
            {"xyz", {}},
            // A word start counts for more in a shorter text; letters
            // scattered over a text count for less than a word.
            {"mem", {"quit.node", "go.memory", "force.node", "quit.code", "meeting", "clean.npm"}},
            {"MEM", {"quit.node", "go.memory", "force.node", "quit.code", "meeting", "clean.npm"}},
            // A text that starts with the letters comes first.
            {"quit", {"quit.node", "quit.code", "force.node"}},
            {"node", {"quit.node", "force.node", "meeting"}},
            {"op", {"settings", "open.3000", "stop.3000"}},
            {"local", {"go.localhost", "open.3000"}},
            // After a space, after a colon: both word starts, the shorter text first.
            {"3000", {"stop.3000", "open.3000"}},
            // Whitespace inside the query is no letter.
            {"go m", {"go.memory"}},
            // The composed and the decomposed e-acute are one character.
            {"caf\u00e9", {"proj.cafe"}},
            {"cafe", {"proj.cafe"}},
            {"ca", {"clean.npm", "proj.cafe", "go.localhost", "settings", "open.3000", "go.overview", "go.memory"}},
        },
        [](const Row &row) {
            const QString query = QString::fromUtf8(row.name);
            const QStringList ranked = ids(PaletteRanking::rank(query, registryLike()));
            EXPECT_EQ(ranked, row.expected) << ranked.join(u' ').toStdString();
            PaletteRanking ranking;
            ranking.setCommands(registryLike());
            EXPECT_EQ(ids(ranking.results(query)), row.expected);
        });
}

// Typing, taking letters back and editing in the middle: at every key the
// results are those of the query ranked from nothing over the current list.
TEST(PaletteRanking, EveryKeyShowsWhatTheQueryRanksToAfresh)
{
    struct Row {
        const char *name;
        QStringList keys; // the field's text after each key
    };
    TestTable::forEach<Row>(
        {
            {"typed and taken back", {"q", "qu", "qui", "quit", "qui", "qu", "q", ""}},
            {"a letter changed in the middle", {"n", "no", "nod", "noe", "nde", "node"}},
            {"spaces between keys", {"g", "go", "go ", "go m", "go ", "go"}},
            {"a combining mark joins the letter before it", {"caf", "cafe", "cafe\u0301", "cafe"}},
            {"a blank field in between", {"st", " ", "st", "sto"}},
        },
        [](const Row &row) {
            PaletteState state;
            for (const QString &key : row.keys) {
                SCOPED_TRACE(key.toStdString());
                state.setQuery(key, registryLike());
                EXPECT_EQ(ids(state.results()), ids(PaletteRanking::rank(key, registryLike())));
            }
        });
}

// A list rebuilt while the query stands is ranked by its own texts, even
// where a longer query would only narrow the last results.
TEST(PaletteRanking, ARebuiltListIsRankedByItsNewTexts)
{
    PaletteState state;
    state.setQuery(QStringLiteral("st"), registryLike());
    QList<PaletteCommand> rebuilt = registryLike();
    rebuilt[0].title = QStringLiteral("Stop everything");
    state.setQuery(QStringLiteral("sto"), rebuilt);
    EXPECT_EQ(ids(state.results()), ids(PaletteRanking::rank(QStringLiteral("sto"), rebuilt)));
    EXPECT_TRUE(ids(state.results()).contains(QStringLiteral("go.overview")));
    state.setQuery(QStringLiteral("st"), registryLike());
    EXPECT_EQ(ids(state.results()), ids(PaletteRanking::rank(QStringLiteral("st"), registryLike())));
}

/*
 * Checks that the palette's results and highlight stay in step while the query, the command list
 * and the arrow keys change them. Each test fills a state of its own with made-up commands, then
 * moves the highlight or swaps the list and reads back both the id and the row. The highlight is
 * held by id, and the row follows from it: without an id it is the first row if there is one, with
 * an id it is that command's row, and with an id no longer in the results there is no row.
 */
#include "Ferrowick/shell/PaletteState.h"
#include "common/Table.h"

#include <gtest/gtest.h>

namespace {

using State = PaletteState;

// Without a title the id takes its place, so that commands made from an id alone can still be
// found by a query.
PaletteCommand command(const QString &id, const QString &title = {})
{
    return PaletteCommand{id, title.isEmpty() ? id : title, {}, QStringLiteral("gear"), QStringLiteral("Test"), false,
                          {}};
}

// Numbered from 0, so commands(3) holds cmd0, cmd1 and cmd2. With a blank query the number is also
// the row, which the tests rely on.
QList<PaletteCommand> commands(int count, const QString &prefix = QStringLiteral("cmd"))
{
    QList<PaletteCommand> out;
    for (int i = 0; i < count; ++i)
        out << command(prefix + QString::number(i));
    return out;
}

} // namespace

TEST(CommandPaletteState, ArrowsStopAtTheEnds)
{
    State state;
    state.setQuery(QString(), commands(3));
    EXPECT_EQ(state.selectedIndex(), 0); // nothing chosen: the first result
    EXPECT_EQ(state.selectedID(), std::nullopt);

    // The row stays the same, but the key turns the implied highlight into a chosen one, so now
    // there is an id.
    state.moveUp();
    EXPECT_EQ(state.selectedIndex(), 0);
    EXPECT_EQ(state.selectedID(), QStringLiteral("cmd0"));
    for (int i = 0; i < 5; ++i)
        state.moveDown();
    EXPECT_EQ(state.selectedIndex(), 2); // no wrap
    state.moveUp();
    EXPECT_EQ(state.selectedIndex(), 1);
    EXPECT_EQ(state.selectedCommand()->id, "cmd1");
}

TEST(CommandPaletteState, ArrowsFromAVanishedHighlightGoToTheFirstRow)
{
    struct Row {
        const char *name;
        bool down;
    };
    TestTable::forEach<Row>({{"down", true}, {"up", false}}, [](const Row &row) {
        State state;
        state.setQuery(QString(), commands(4));
        state.moveDown();
        state.moveDown();
        ASSERT_EQ(state.selectedID(), QStringLiteral("cmd2"));
        // The registry is rebuilt without the highlighted command.
        QList<PaletteCommand> rebuilt = commands(4);
        // Takes out cmd2 itself, which leaves the state with an id that has no row.
        rebuilt.removeAt(2);
        state.setCommands(rebuilt);
        EXPECT_EQ(state.selectedIndex(), std::nullopt);
        EXPECT_EQ(state.selectedCommand(), nullptr);
        row.down ? state.moveDown() : state.moveUp();
        EXPECT_EQ(state.selectedIndex(), 0);
    });
}

TEST(CommandPaletteState, TheHighlightFollowsItsIdAcrossRebuilds)
{
    State state;
    state.setQuery(QString(), commands(4));
    state.moveDown(); // cmd1
    QList<PaletteCommand> rebuilt = commands(4);
    // Everything moves down one place, so cmd1 goes from row 1 to row 2. A highlight kept as a row
    // number would now be on cmd0.
    rebuilt.prepend(command("new"));
    state.setCommands(rebuilt);
    EXPECT_EQ(state.selectedIndex(), 2);
}

TEST(CommandPaletteState, ANewQueryHighlightsTheFirstResultAgain)
{
    State state;
    state.setQuery(QString(), commands(12));
    state.moveDown();
    state.moveDown();
    // No list is passed, so the twelve commands from before are searched: cmd1, cmd10 and cmd11
    // match, and the exact title comes first.
    state.setQuery(QStringLiteral("cmd1"));
    EXPECT_EQ(state.selectedID(), std::nullopt);
    EXPECT_EQ(state.selectedIndex(), 0);
    EXPECT_EQ(state.results().first().id, "cmd1");
}

TEST(CommandPaletteState, AtMostSixtyResults)
{
    State state;
    state.setQuery(QString(), commands(75));
    ASSERT_EQ(state.results().size(), 60);
    EXPECT_EQ(state.results().last().id, "cmd59"); // registry order for a blank query
    // These letters are in all 75 titles, so the limit has to hold for a ranked query as well as
    // for a blank one.
    state.setQuery(QStringLiteral("cmd"));
    EXPECT_EQ(state.results().size(), 60);
    // More steps than there are commands. The arrows move within the results that were kept, so
    // they stop at row 59 and not at 74.
    for (int i = 0; i < 100; ++i)
        state.moveDown();
    EXPECT_EQ(state.selectedIndex(), 59);

    // Spaces alone count as blank and bring back the order of the list.
    state.setQuery(QStringLiteral("   "));
    EXPECT_EQ(state.results().first().id, "cmd0");
}

// The matcher's work on each text is kept across rebuilds: a rebuilt list is
// searched by its own texts, wherever they changed, moved or were added.
TEST(CommandPaletteState, ARebuiltListIsSearchedByItsNewTexts)
{
    State state;
    state.setQuery(QStringLiteral("start"), {command("a", "Start Alpha"), command("b", "Start Beta")});
    ASSERT_EQ(state.results().size(), 2);

    // The same ids at the same places, one with a new title; one more added.
    state.setCommands({command("a", "Stop Alpha"), command("b", "Start Beta"), command("c", "Start Gamma")});
    // Work kept by id or by place alone would still find "a" under its former title.
    QStringList ids;
    for (const PaletteCommand &c : state.results())
        ids << c.id;
    EXPECT_EQ(ids, QStringList({"b", "c"}));

    // The texts move up one place.
    state.setCommands({command("b", "Start Beta"), command("c", "Start Gamma")});
    state.setQuery(QStringLiteral("gamma"));
    ASSERT_EQ(state.results().size(), 1);
    EXPECT_EQ(state.results().first().id, "c");
    // This word stood only in a title that has since been replaced, so finding it would mean an
    // old text was still being searched.
    state.setQuery(QStringLiteral("alpha"));
    EXPECT_TRUE(state.results().isEmpty());
}

TEST(CommandPaletteState, NoResultsLeaveTheArrowsNothingToDo)
{
    State state;
    state.setQuery(QStringLiteral("zzqx"), commands(5));
    EXPECT_TRUE(state.results().isEmpty());
    // With no rows the arrows must not invent an id, which a later list could then take for a
    // choice.
    state.moveDown();
    state.moveUp();
    EXPECT_EQ(state.selectedIndex(), std::nullopt);
    EXPECT_EQ(state.selectedID(), std::nullopt);
}

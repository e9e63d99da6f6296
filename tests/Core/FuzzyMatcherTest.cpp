#include "Core/FuzzyMatcher.h"
#include "common/Table.h"

#include <gtest/gtest.h>

using namespace Core;

namespace {
struct ScoreRow {
    const char *name; // the query
    QString text;
    std::optional<qint64> expected;
};
} // namespace

TEST(FuzzyMatcher, WorkedScores)
{
    TestTable::forEach<ScoreRow>(
        {
            {"ca", "Clean Caches", 550},
            {"mem", "Memory", 1350},
            {"set", "openSettings", 475},
            {"xyz", "Memory", std::nullopt},
            // The camel hump reads the text's own case.
            {"set", "opensettings", 375},
            // Greedy: the first a and the first b after it, even where a later
            // alignment would earn more.
            {"ab", "a-xab", 650},
            // Case never matters for matching.
            {"MEM", "Memory", 1350},
            // Separator points: 7 after each separator kind.
            {"b", "a:b", 300 + 700 / 1},
            {"b", "a_b", 300 + 700 / 1},
            {"b", "a/b", 300 + 700 / 1},
            // Runs: 9, then 1+2, 1+4, 1+6 for "abcd" in "abcd" (n 4 → divisor 2).
            {"abcd", "abcd", 500 + (9 + 3 + 5 + 7) * 100 / 2},
            {"a", "", std::nullopt},
            {"abc", "ab", std::nullopt},
            {"", "anything", 0},
            {" \t", "anything", 0},
            {"\n", "", 0},
        },
        [](const ScoreRow &r) { EXPECT_EQ(FuzzyMatcher::score(QString::fromUtf8(r.name), r.text), r.expected); });
}

TEST(FuzzyMatcher, WhitespaceInsideTheQueryIsIgnored)
{
    for (const QString text : {"Clean Dev Caches", "devcaches", "Developer tools: caches", "dev"}) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(FuzzyMatcher::score("dev caches", text), FuzzyMatcher::score("devcaches", text));
        EXPECT_EQ(FuzzyMatcher::score("dev\u3000caches", text), FuzzyMatcher::score("devcaches", text));
    }
}

TEST(FuzzyMatcher, ComparesUserPerceivedCharacters)
{
    // A decomposed é is one character and equals the composed one.
    const QString decomposed = QString::fromUtf8("Cafe\u0301 Menu");
    const QString composedText = QString::fromUtf8("Caf\u00e9 Menu");
    EXPECT_EQ(FuzzyMatcher::score(QString::fromUtf8("caf\u00e9"), decomposed),
              FuzzyMatcher::score(QString::fromUtf8("caf\u00e9"), composedText));
    // The bare e of a decomposed é is not an e.
    EXPECT_EQ(FuzzyMatcher::score("cafe", QString::fromUtf8("Cafe\u0301")), std::nullopt);
    // Full lower-casing: Ä matches ä at the start; an emoji counts as one character.
    EXPECT_EQ(FuzzyMatcher::score(QString::fromUtf8("\u00e4"), QString::fromUtf8("\u00c4pfel")), 500 + 900 / 2);
    EXPECT_EQ(FuzzyMatcher::score("x", QString::fromUtf8("\U0001F600\U0001F600x")), 150 + 100 / 1);
    // Camel humps outside ASCII: É after a lower-case letter.
    EXPECT_EQ(FuzzyMatcher::score(QString::fromUtf8("\u00e9"), QString::fromUtf8("ab\u00c9")), 150 + 500 / 1);
    // CR LF is one character even in plain ASCII: x is the third of three.
    EXPECT_EQ(FuzzyMatcher::score("x", "a\r\nx"), 150 + 100 / 1);
}

TEST(FuzzyMatcher, RankOrdersBestFirstAndKeepsTiesInInputOrder)
{
    const QStringList items{"Settings", "Memory", "Clean Caches", "Open Memory page", "Mem", "Mem"};
    // Mem (exact) > Memory > Open Memory page; "Clean Caches" and "Settings" drop out.
    EXPECT_EQ(FuzzyMatcher::rank("mem", items, [](const QString &s) { return s; }),
              (QStringList{"Mem", "Mem", "Memory", "Open Memory page"}));

    struct Item {
        int id;
        QString text;
    };
    const QList<Item> tied{{1, "ab"}, {2, "ab"}, {3, "zz"}, {4, "ab"}};
    QList<int> order;
    int calls = 0;
    for (const Item &i : FuzzyMatcher::rank("ab", tied, [&](const Item &i) {
             ++calls;
             return i.text;
         }))
        order << i.id;
    EXPECT_EQ(order, (QList<int>{1, 2, 4}));
    EXPECT_EQ(calls, 4);
}

TEST(FuzzyMatcher, BlankQueriesReturnEveryItemInOrder)
{
    const QStringList items{"b", "a", ""};
    const auto same = [](const QString &s) { return s; };
    for (const char *q : {"", "   ", " \t ", "\n", "\r\n"}) {
        SCOPED_TRACE(q);
        EXPECT_EQ(FuzzyMatcher::rank(QString::fromUtf8(q), items, same), items);
    }
}

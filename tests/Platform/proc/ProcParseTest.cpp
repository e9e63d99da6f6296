/*
 * Feeds literal text to the parsers for kernel files, so no process or proc tree is needed. The
 * KernelText checks cover the building blocks: sizes, lines, fields and entries of a name and a
 * value. The ProcTable checks cover the content of whole files such as status, statm and loadavg.
 * Where a parser returns an optional, a missing or malformed value leaves it empty and so distinct
 * from a real zero. The last test runs the ProcTable parsers on no text at all.
 */
#include "Platform/proc/ProcParse.h"
#include "Platform/base/KernelText.h"

#include "common/Table.h"

#include <gtest/gtest.h>

namespace ProcTable = Platform::ProcTable;
namespace KernelText = Platform::KernelText;

TEST(ProcParse, ReadsSizesAsTheKernelWritesThem)
{
    struct Row {
        const char *name;
        QByteArray value;
        std::optional<quint64> expected;
    };
    // 18014398509481984 is 2^54, and times 1024 it is 2^64, one past the largest quint64: it must
    // be refused, since wrapping would give 0. A zero that was written is a value; a unit without
    // a number is not.
    TestTable::forEach<Row>(
        {
            {"kB after spaces and tabs", "\t  1234 kB", 1234 * 1024},
            {"no unit is a count", " 17", 17},
            {"zero", "0 kB", 0},
            {"unit alone", " kB", std::nullopt},
            {"not a number", "12x kB", std::nullopt},
            {"negative", "-3 kB", std::nullopt},
            {"too large once scaled", "18014398509481984 kB", std::nullopt},
            {"empty", "", std::nullopt},
        },
        [](const Row &row) { EXPECT_EQ(KernelText::size(row.value), row.expected); });
}

TEST(ProcParse, SplitsLinesAndFields)
{
    QList<QByteArray> lines;
    // Returning false ends the walk: "b c" is still handed over, but "last" never is. An empty
    // line counts as a line.
    KernelText::forEachLine("a\n\nb c\nlast", [&](QByteArrayView line) {
        lines.append(line.toByteArray());
        return line != "b c";
    });
    EXPECT_EQ(lines, (QList<QByteArray>{"a", "", "b c"}));
    // Fields count from 0 and a run of blanks is one separator, so index 1 is "two". An index past
    // the end gives an empty view.
    EXPECT_EQ(KernelText::field("  one\t two  three ", 1), QByteArrayView("two"));
    EXPECT_EQ(KernelText::field("one two", 5), QByteArrayView());
    const auto e = KernelText::entry("Uid:\t1000\t1000");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->name, QByteArrayView("Uid"));
    // The value keeps its leading tab, so whoever reads it has to skip blanks, as size() does.
    EXPECT_EQ(e->value, QByteArrayView("\t1000\t1000"));
    EXPECT_FALSE(KernelText::entry(":value"));
    EXPECT_FALSE(KernelText::entry("no colon"));
}

TEST(ProcParse, ReadsTheStatusLinesThatMatter)
{
    struct Row {
        const char *name;
        QByteArray text;
        ProcTable::Status expected;
    };
    // Of the four ids on the Uid line the second, the effective one, is taken: 1001 in the first
    // row. Absent memory lines leave empty optionals instead of 0, and a thread's text gives Tgid
    // 40, not its own Pid 41.
    TestTable::forEach<Row>(
        {
            {"a process",
             "Name:\tbash\nTgid:\t7\nPid:\t7\nUid:\t1000\t1001\t1002\t1003\nRssAnon:\t  2048 kB\nVmSwap:\t 8 kB\n",
             {7, 1001, 2048 * 1024, 8 * 1024}},
            {"a kernel thread has no memory lines",
             "Name:\tkworker\nTgid:\t2\nUid:\t0\t0\t0\t0\n",
             {2, 0, std::nullopt, std::nullopt}},
            {"a thread names its process",
             "Tgid:\t40\nPid:\t41\nUid:\t5\t5\t5\t5\n",
             {40, 5, std::nullopt, std::nullopt}},
            {"malformed values", "Tgid:\tx\nUid:\t\nRssAnon:\tmany kB\n", {}},
            {"nothing", "", {}},
        },
        [](const Row &row) { EXPECT_EQ(ProcTable::parseStatus(row.text), row.expected); });
}

TEST(ProcParse, ReadsTheSmallFiles)
{
    // Only the line that starts with "0::", the one of cgroup v2, gives the path.
    EXPECT_EQ(ProcTable::parseCgroup("1:name=systemd:/x\n0::/user.slice/app.scope\n"), "/user.slice/app.scope");
    EXPECT_EQ(ProcTable::parseCgroup("1:cpu:/x\n"), QString());

    // Resident minus shared, in pages: 300 − 100 = 200. The sixth field is 200 too, but the next
    // line keeps it and expects 0, so it cannot be the source.
    EXPECT_EQ(ProcTable::parseAnonymousPages("900 300 100 10 0 200 0\n"), 200u);
    EXPECT_EQ(ProcTable::parseAnonymousPages("900 100 300 10 0 200 0\n"), 0u); // more shared than resident
    EXPECT_EQ(ProcTable::parseAnonymousPages("900 300\n"), std::nullopt);

    // The marker is cut only at the very end; further in, it is part of the path.
    EXPECT_EQ(ProcTable::parseExeLink("/usr/bin/old (deleted)"), "/usr/bin/old");
    EXPECT_EQ(ProcTable::parseExeLink("/opt/a (deleted) b"), "/opt/a (deleted) b");

    EXPECT_EQ(ProcTable::parseBootTime("cpu  1 2 3\nbtime 1700000000\nprocesses 9\n"), 1700000000);
    EXPECT_EQ(ProcTable::parseBootTime("cpu  1 2 3\n"), std::nullopt);

    EXPECT_EQ(ProcTable::parseLastPid("0.25 1.20 1.51 2/161 12211\n"), QByteArray("12211"));
    // A lone number is refused: the pid counts only as the last of the fields loadavg has.
    EXPECT_EQ(ProcTable::parseLastPid("12211"), std::nullopt);

    EXPECT_EQ(ProcTable::parsePidName("1234"), 1234);
    EXPECT_EQ(ProcTable::parsePidName("self"), std::nullopt);
    EXPECT_EQ(ProcTable::parsePidName("0"), std::nullopt);
}

TEST(ProcParse, TellsWhetherSwapIsInUse)
{
    struct Row {
        const char *name;
        QByteArray meminfo;
        std::optional<bool> expected;
    };
    // Swap is in use when less is free than there is in total, so 0 of 0 is a plain no. With one
    // of the two lines missing the answer is unknown, not false.
    TestTable::forEach<Row>(
        {
            {"some swapped", "MemTotal: 9 kB\nSwapTotal:  2048 kB\nSwapFree:   1024 kB\n", true},
            {"none swapped", "SwapTotal:  2048 kB\nSwapFree:   2048 kB\n", false},
            {"no swap at all", "SwapTotal:  0 kB\nSwapFree:   0 kB\n", false},
            {"a line missing", "SwapTotal:  2048 kB\n", std::nullopt},
        },
        [](const Row &row) { EXPECT_EQ(ProcTable::parseSwapInUse(row.meminfo), row.expected); });
}

TEST(ProcParse, AFileReadAfterItsProcessEndedIsNothing)
{
    // A process that ends between the listing and the read leaves an empty
    // buffer, often one with no storage at all (a null QByteArray): every
    // parser takes it as nothing there, never as memory to look at.
    struct Row {
        const char *name;
        QByteArray text;
    };
    TestTable::forEach<Row>({{"null", QByteArray()}, {"empty", QByteArray("")}}, [](const Row &row) {
        const QByteArrayView text(row.text);
        EXPECT_EQ(ProcTable::parseStat(text), std::nullopt);
        // Parsers that return no optional show "nothing" in their own way: a default Status here,
        // an empty string or an empty list below.
        EXPECT_EQ(ProcTable::parseStatus(text), ProcTable::Status{});
        EXPECT_EQ(ProcTable::parseCgroup(text), QString());
        EXPECT_EQ(ProcTable::parseAnonymousPages(text), std::nullopt);
        EXPECT_EQ(ProcTable::parseExeLink(row.text), QString());
        EXPECT_EQ(ProcTable::parseArguments(text).count(), 0);
        // A key is asked for, so that the empty result comes from the text and not from an empty
        // request.
        EXPECT_TRUE(ProcTable::parseEnvironment(text, {QStringLiteral("PATH")}).isEmpty());
        EXPECT_EQ(ProcTable::parseBootTime(text), std::nullopt);
        EXPECT_EQ(ProcTable::parseLastPid(text), std::nullopt);
        EXPECT_EQ(ProcTable::parseSwapInUse(text), std::nullopt);
    });
}
